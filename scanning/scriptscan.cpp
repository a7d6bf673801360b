// Links in script text, style sheets and playlists.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scanning/pagescanner.h"
#include "scanning/scannerimpl.h"
#include "scanning/scanpatterns.h"

using namespace scanner_detail;

namespace {

bool InSet(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }

inline unsigned char Byte(const char* s, DWORD i) { return static_cast<unsigned char>(s[i]); }

// The bytes at which a style sheet's walk can find something: the end of a
// style element, a comment and the two leads of the style patterns.
struct StyleWake {
  bool of[256];
  constexpr StyleWake() : of() {
    for (const char c : {'<', '/', '@', 'u', 'U'}) of[static_cast<unsigned char>(c)] = true;
  }
};
constexpr StyleWake kStyleWake;

// Whether the value [from, to) ends in '.' and an extension of two to four
// characters, with at least one byte before the dot.
bool EndsInExtension(const CScanPatterns::CStringLook& l, const char* s, DWORD from, DWORD to) {
  for (DWORD e = 2; e <= 4; ++e) {
    if (to < from + e + 2) return false;
    if (!l.Ext[Byte(s, to - e)]) return false;
    if (s[to - e - 1] == '.') return true;
  }
  return false;
}

// The string patterns (the last three templates) that can match at o: a
// byte their first class takes, white space, the quote of a variant; for
// the address template "http://" after it; for the file-name templates a
// value their class takes, ending in an extension right before the closing
// quote (or the '?' of a query). Every pattern this leaves out has no
// match at o; those it keeps are tried.
uint64_t StringCandidates(const CScanPatterns& patterns, const char* s, DWORD limit, DWORD o) {
  const CScanPatterns::CStringLook& l = patterns.StringLook;
  if (!l.First[Byte(s, o)]) return 0;
  DWORD k = o + 1;
  while (k < limit && l.Space[Byte(s, k)]) ++k;
  if (k >= limit) return 0;
  // The quote that opens the string picks the variant: 0 and 1 open with
  // their quote, 2 and 3 with a backslash and theirs.
  int v = 0;
  DWORD value = k + 1;
  if (s[k] == l.Open[0][0]) {
    v = 0;
  } else if (s[k] == l.Open[1][0]) {
    v = 1;
  } else if (s[k] == '\\' && k + 1 < limit && s[k + 1] == l.Open[2][1]) {
    v = 2;
    value = k + 2;
  } else if (s[k] == '\\' && k + 1 < limit && s[k + 1] == l.Open[3][1]) {
    v = 3;
    value = k + 2;
  } else {
    return 0;
  }
  uint64_t mask = 0;
  const int base = CScanPatterns::FirstStringPattern + v;
  DWORD h = value;
  while (h < limit && l.Space[Byte(s, h)]) ++h;
  if (h + 7 <= limit && Lower(s[h]) == 'h' && StrIStartsWith(s + h, "http://")) mask |= uint64_t{1} << base;
  if (l.RunStops[v]) {
    // The value's class stops at the closing quote and at a '?': a file
    // name can end only at the first of them, so the extension is looked
    // at there first and the bytes before are read only where it fits.
    auto runs = [&](int t, DWORD to) {
      for (DWORD j = value; j < to; ++j)
        if (!l.Run[t][v][Byte(s, j)]) return false;
      return true;
    };
    const void* hit = std::memchr(s + value, l.Close[v], limit - value);
    const DWORD close = hit ? static_cast<DWORD>(static_cast<const char*>(hit) - s) : limit;
    if (close < limit && EndsInExtension(l, s, value, close) && runs(0, close))
      mask |= uint64_t{1} << (base + 4);
    const void* query = std::memchr(s + value, '?', close - value);
    if (query) {
      const DWORD at = static_cast<DWORD>(static_cast<const char*>(query) - s);
      if (EndsInExtension(l, s, value, at) && runs(1, at)) mask |= uint64_t{1} << (base + 8);
    }
    return mask;
  }
  DWORD end[2] = {value, value};
  for (int t = 0; t < 2; ++t) {
    if (t == 1 && l.SameRun[v]) {
      end[1] = end[0];
      break;
    }
    DWORD& j = end[t];
    while (j < limit && l.Run[t][v][Byte(s, j)]) ++j;
  }
  if (end[0] < limit && s[end[0]] == l.Close[v] && EndsInExtension(l, s, value, end[0]))
    mask |= uint64_t{1} << (base + 4);
  if (end[1] < limit && s[end[1]] == '?' && EndsInExtension(l, s, value, end[1]))
    mask |= uint64_t{1} << (base + 8);
  return mask;
}

// Whether a value holds "&&", "||" or "!=", or "function(" or "function "
// in any case: code rather than an address.
bool LooksLikeCode(const char* v, UINT n) {
  static const char kFunction[] = "function";
  for (UINT i = 0; i + 1 < n; ++i) {
    const char c = v[i];
    const char d = v[i + 1];
    if ((c == '&' && d == '&') || (c == '|' && d == '|') || (c == '!' && d == '=')) return true;
    if (Lower(c) == 'f' && n - i >= 9 && (v[i + 8] == '(' || v[i + 8] == ' ')) {
      UINT k = 1;
      while (k < 8 && Lower(v[i + k]) == kFunction[k]) ++k;
      if (k == 8) return true;
    }
  }
  return false;
}

// Whether the pattern's leading letters stand at o.
bool LeadAt(const char* lead, const char* s, DWORD limit, DWORD o) {
  for (DWORD i = 0; lead[i]; ++i)
    if (o + i >= limit || Lower(s[o + i]) != lead[i]) return false;
  return true;
}

}  // namespace

BOOL CPageScanner::AcceptScriptValue(const CByteString& value, int number) {
  const CScanPatterns& patterns = GetScanPatterns();
  const char* v = value.GetText();
  const int question = value.FindChar('?');
  if (!value.HasChar('/') && question < 0 && !patterns.IsFileName(0, v, m_QuickLooks) &&
      !patterns.IsFileName(1, v, m_QuickLooks))
    return FALSE;
  if (question >= 0 && value.FindChar('&', 0, static_cast<UINT>(question)) >= 0) return FALSE;
  if (value.EqualsNoCase("http://www/")) return FALSE;
  static const char kBadEdge[] = "([{<>'\"&?\\:.";
  if (InSet(kBadEdge, *value.GetLast())) return FALSE;
  if (InSet(kBadEdge, v[0]) || InSet(")]}", v[0])) return FALSE;
  if (LooksLikeCode(value.PtrAt(0), value.GetSize())) return FALSE;
  if (((number >= 4 && number <= 7) || number >= 22) && (value.HasChar('\'') || value.HasChar('"')) &&
      value.HasChar('+'))
    return FALSE;
  bool parses = false;
  if (ParseAddress(v, false, parses).GetScheme() == 0 || !parses) return FALSE;
  if (value.Equals("/a") && BaseUrl.File.ContainsNoCase("jquery")) return FALSE;
  return TRUE;
}

BOOL CPageScanner::ScanScriptPattern(const char* s, DWORD length, DWORD& offset, const CScriptPattern& p,
                                     int number) {
  if (offset >= length) return FALSE;
  // The plain way asks the engine itself.
  const DWORD window = std::min<DWORD>(length, offset + kMatchWindow);
  const int match = m_QuickLooks ? p.Fast.MatchAt(s, window, offset) : p.Pattern.MatchAt(s, window, offset);
  if (match < 0) return FALSE;
  const DWORD e = static_cast<DWORD>(match);
  const int take = p.Take ? p.Take : 1;
  const char q = p.Quote;
  DWORD f = offset;
  for (int j = 0; j < p.Skip + take; ++j) {
    // A quote at or after the match's last character ends the call.
    const char* open = f < e ? static_cast<const char*>(std::memchr(s + f, q, e - f)) : nullptr;
    if (open == nullptr) return FALSE;
    DWORD start = static_cast<DWORD>(open - s) + 1;
    if (q == '\\') ++start;  // past the quote that follows the backslash
    if (start > length) return FALSE;
    const char* close = static_cast<const char*>(std::memchr(s + start, q, length - start));
    const DWORD end = close ? static_cast<DWORD>(close - s) : length;
    f = end + 1;
    if (j < p.Skip) continue;
    CByteString value(s + start, static_cast<int>(end - start));
    value.Trim(" ");
    offset = end;
    if (value.IsEmpty() || !AcceptScriptValue(value, number)) continue;
    const LinkKind kind = p.Kind ? static_cast<LinkKind>(p.Kind) : ScriptLinkKind(value.GetText());
    RecordLink(ScanPos + start - 1, kind);
  }
  return TRUE;
}

void CPageScanner::ScanScript(const char* s, DWORD length) {
  if (!ScanScripts || s == nullptr) return;
  const CScanPatterns& patterns = GetScanPatterns();
  DWORD o = length >= 11 && StrIStartsWith(s, "javascript:") ? 11 : 0;
  constexpr uint64_t kAll = (uint64_t{1} << CScanPatterns::ScriptPatternCount) - 1;
  // Quick looks skip the patterns that cannot match at o: those whose
  // leading letters are not there, and the string patterns where no string
  // of their shape opens.
  auto candidates = [&](DWORD at) -> uint64_t {
    if (!m_QuickLooks) return kAll;
    const DWORD limit = std::min<DWORD>(length, at + kMatchWindow);
    uint64_t left = patterns.ScriptByFirst[static_cast<unsigned char>(s[at])];
    uint64_t mask = 0;
    while (left) {
      // The four variants of a template share its leading letters.
      const int n = __builtin_ctzll(left);
      const uint64_t variants = left & (uint64_t{15} << (n & ~3));
      left &= ~variants;
      if (LeadAt(patterns.Lead[n], s, limit, at)) mask |= variants;
    }
    // A string pattern wants white space or an opening quote next.
    const auto next = static_cast<unsigned char>(at + 1 < length ? s[at + 1] : 0);
    if (patterns.Wake[next] & CScanPatterns::WakeBefore) mask |= StringCandidates(patterns, s, limit, at);
    return mask;
  };
  // Bytes where no pattern can begin are passed at once: they start no
  // letter-first pattern (their first two letters begin no lead), and no
  // opening quote follows them, white space between or not (or they cannot
  // stand before a string). Only letters and quotes are looked at; from a
  // quote the look goes back over the white space before it.
  auto nextAwake = [&](DWORD at) {
    if (at + 1 >= length) return at;
    if ((patterns.Wake[static_cast<unsigned char>(s[at])] & CScanPatterns::WakeAt) &&
        patterns.MayLeadAt(s, at, length))
      return at;
    const BYTE* wake = patterns.WakeQuote;
    const CScanPatterns::CStringLook& l = patterns.StringLook;
    for (DWORD i = at + 1; i < length; ++i) {
      const BYTE here = wake[static_cast<unsigned char>(s[i])];
      if (!here) continue;
      if (here & CScanPatterns::WakeBefore) {
        // Only a byte the string's first class takes can stand before it
        // and its white space.
        DWORD j = i - 1;
        while (j > at && l.Space[static_cast<unsigned char>(s[j])]) --j;
        if (l.First[static_cast<unsigned char>(s[j])]) return j;
        continue;
      }
      if (patterns.MayLeadAt(s, i, length)) return i;
    }
    return length - 1;
  };
  while (o < length) {
    if (m_QuickLooks) {
      o = nextAwake(o);
      const auto next = static_cast<unsigned char>(o + 1 < length ? s[o + 1] : 0);
      if (!(patterns.Wake[static_cast<unsigned char>(s[o])] & CScanPatterns::WakeAt) &&
          !(patterns.Wake[next] & CScanPatterns::WakeBefore)) {
        ++o;
        continue;
      }
    }
    uint64_t left = candidates(o);
    while (left && o < length) {
      const int n = __builtin_ctzll(left);
      left &= left - 1;
      const DWORD before = o;
      if (ScanScriptPattern(s, length, o, patterns.Script[n], n)) break;
      // A call that fails may still move o: the later patterns are tried there.
      if (o != before && o < length) left = candidates(o) & ~((uint64_t{2} << n) - 1);
    }
    ++o;
  }
}

void CPageScanner::ScanScriptFile() {
  ScanPos = 0;
  ScanScript(m_Text.From(0), m_Text.GetSize());
  ScanPos = m_Text.GetSize();
  const BYTE saved = ScriptLink;
  ScriptLink = 1;
  ProcessLinks(FALSE);
  ScriptLink = saved;
}

void CPageScanner::ScanStyle(DWORD length) {
  const CScanPatterns& patterns = GetScanPatterns();
  DWORD limit = length ? ScanPos + length : m_Text.GetSize();
  if (!length) {
    // A style element ends at its "</style", comments or not.
    const int end = FindAhead(AbsentStyleEnd, "</style", ScanPos, TRUE);
    if (end >= 0) limit = static_cast<DWORD>(end);
  }
  CTracked keep(*this, limit);
  while (ScanPos < limit) {
    if (m_QuickLooks) {
      // Only a '<', a '/', an '@' or a 'u' can begin anything here.
      const char* t = m_Text.From(ScanPos);
      const DWORD n = limit - ScanPos;
      DWORD k = 0;
      while (k < n && !kStyleWake.of[static_cast<unsigned char>(t[k])]) ++k;
      ScanPos += k;
      if (k == n) break;
    }
    if (m_Text.At(ScanPos) == '<' && m_Text.StartsWithAt(ScanPos, "</style", TRUE)) break;
    if (m_Text.At(ScanPos) == '/' && m_Text.At(ScanPos + 1) == '*') {
      const int close = FindAhead(AbsentCommentClose, "*/", ScanPos + 2, FALSE);
      ScanPos =
          close >= 0 && static_cast<DWORD>(close) + 2 <= limit ? static_cast<DWORD>(close) + 2 : ScanPos + 1;
      continue;
    }
    // Every style pattern begins with "@import" or "url".
    const char c = Lower(m_Text.At(ScanPos));
    if (c != '@' && c != 'u') {
      ++ScanPos;
      continue;
    }
    bool matched = false;
    // Patterns that share their leading letters follow one another: the
    // text is compared with each lead once.
    const char* lead = nullptr;
    bool leadThere = false;
    for (const CStylePattern& p : patterns.Style) {
      if (p.Lead[0] != c) continue;
      if (lead == nullptr || std::strcmp(lead, p.Lead) != 0) {
        lead = p.Lead;
        leadThere = m_Text.StartsWithAt(ScanPos, p.Lead, TRUE);
      }
      if (!leadThere) continue;
      const int e = p.Fast.MatchAt(m_Text.From(ScanPos), std::min(limit - ScanPos, kMatchWindow), 0);
      if (e < 0) continue;
      const DWORD start = ScanPos;
      const DWORD last = start + static_cast<DWORD>(e);
      DWORD at = start + 8;
      if (p.Marker) {
        const int k = m_Text.FindChar(p.Marker, start, last + 1);
        at = k >= 0 ? static_cast<DWORD>(k) : start;
      }
      ScanPos = last;
      ProcessLink(at, p.Kind, FALSE);
      ++ScanPos;
      matched = true;
      break;
    }
    if (!matched) ++ScanPos;
  }
}

void CPageScanner::ScanLines() {
  DWORD line = 0;
  while (line < m_Text.GetSize()) {
    DWORD end = line;
    while (end < m_Text.GetSize() && m_Text.At(end) != '\r' && m_Text.At(end) != '\n') ++end;
    if (end > line) {
      // The line is its own construct: nothing is read beyond it.
      ScanPos = end;
      ProcessLink(line, LinkKind::Resource, FALSE);
      end = ScanPos;
    }
    while (end < m_Text.GetSize() && (m_Text.At(end) == '\r' || m_Text.At(end) == '\n')) ++end;
    line = end;
  }
}

std::vector<std::pair<DWORD, LinkKind>> CPageScanner::FindScriptLinks(const char* text, DWORD length,
                                                                      const CUrlParts& base,
                                                                      BOOL quickLooks) {
  CByteString none;
  CPageScanner scanner(none, CNotifyTarget(), base, -1, CScanOptions{}, "");
  scanner.m_QuickLooks = quickLooks != FALSE;
  scanner.ScanScript(text, length);
  std::vector<std::pair<DWORD, LinkKind>> found;
  for (UINT i = 0; i < scanner.LinkPositions.GetSize(); ++i)
    found.emplace_back(scanner.LinkPositions[i], scanner.LinkKinds[i]);
  return found;
}
