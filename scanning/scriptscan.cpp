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

bool IsScriptSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f'; }

// The quote that a string pattern (the last three templates) would need at
// o: after a byte other than '+' or white space, and white space, the
// character that opens the string; 0 when there is none.
char StringOpening(const char* s, DWORD length, DWORD o) {
  const char first = s[o];
  if (first == '+' || IsScriptSpace(first) || first == 0) return 0;
  DWORD k = o + 1;
  while (k < length && IsScriptSpace(s[k])) ++k;
  return k < length ? s[k] : 0;
}

}  // namespace

BOOL CPageScanner::AcceptScriptValue(const CByteString& value, int number) const {
  const CScanPatterns& patterns = GetScanPatterns();
  const char* v = value.GetText();
  const int question = value.FindChar('?');
  if (!value.HasChar('/') && question < 0 && !patterns.FileName[0].Matches(v) &&
      !patterns.FileName[1].Matches(v))
    return FALSE;
  if (question >= 0 && value.FindChar('&', 0, static_cast<UINT>(question)) >= 0) return FALSE;
  if (value.EqualsNoCase("http://www/")) return FALSE;
  static const char kBadEdge[] = "([{<>'\"&?\\:.";
  if (InSet(kBadEdge, *value.GetLast())) return FALSE;
  if (InSet(kBadEdge, v[0]) || InSet(")]}", v[0])) return FALSE;
  if (value.Contains("&&") || value.Contains("||") || value.Contains("!=") ||
      value.ContainsNoCase("function(") || value.ContainsNoCase("function "))
    return FALSE;
  if (((number >= 4 && number <= 7) || number >= 22) && (value.HasChar('\'') || value.HasChar('"')) &&
      value.HasChar('+'))
    return FALSE;
  CUrlParts parsed;
  if (!parsed.Parse(v, BaseUrl) || parsed.GetScheme() == 0) return FALSE;
  if (value.Equals("/a") && BaseUrl.File.ContainsNoCase("jquery")) return FALSE;
  return TRUE;
}

BOOL CPageScanner::ScanScriptPattern(const char* s, DWORD length, DWORD& offset, const CScriptPattern& p,
                                     int number) {
  if (offset >= length) return FALSE;
  const int match = p.Pattern.MatchAt(s, std::min<DWORD>(length, offset + kMatchWindow), offset);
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
  // Quick looks skip the patterns that cannot match at o: those that begin
  // with another letter, and the string patterns where no string opens.
  auto candidates = [&](DWORD at) {
    return patterns.ScriptByFirst[static_cast<unsigned char>(s[at])] |
           patterns.ScriptByQuote[static_cast<unsigned char>(StringOpening(s, length, at))];
  };
  while (o < length) {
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
    if (m_Text.At(ScanPos) == '<' && m_Text.StartsWithAt(ScanPos, "</style", TRUE)) break;
    if (m_Text.At(ScanPos) == '/' && m_Text.At(ScanPos + 1) == '*') {
      const int close = FindAhead(AbsentCommentClose, "*/", ScanPos + 2, FALSE);
      ScanPos =
          close >= 0 && static_cast<DWORD>(close) + 2 <= limit ? static_cast<DWORD>(close) + 2 : ScanPos + 1;
      continue;
    }
    bool matched = false;
    for (const CStylePattern& p : patterns.Style) {
      const int e = p.Pattern.MatchAt(m_Text.From(ScanPos), std::min(limit - ScanPos, kMatchWindow), 0);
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
