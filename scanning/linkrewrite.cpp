// What is done with each link found: its value read and cleaned, its report
// to the document, the replacement text and the address marker written into
// the page, and the client-side map put in place of a server-side one.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/threadsafety.h"
#include "resources/workermessages.h"
#include "scanning/entities.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"
#include "scanning/scannerimpl.h"
#include "scanning/scanpatterns.h"

using namespace scanner_detail;

namespace {

bool IsCommentMarkerKind(LinkKind k) {
  return k == LinkKind::StyleUrl || k == LinkKind::ScriptString || k == LinkKind::ScriptFile ||
         k == LinkKind::StyleImport;
}

// Whether a replacement names a place on the net (http, https, ftp).
bool IsRemote(const CByteString& text) {
  // Most replacements are local paths: the first letter settles them.
  const char first = text.IsEmpty() ? '\0' : Lower(*text.PtrAt(0));
  if (first != 'h' && first != 'f') return false;
  return text.StartsWithNoCase("http://") || text.StartsWithNoCase("https://") ||
         text.StartsWithNoCase("ftp://");
}

#if defined(__SSE2__)
// The first byte of [s, end) whose bit `hits` sets, given sixteen bytes at
// a time as a vector, or end; nothing outside [s, end) is read.
template <class Hits>
const char* FindFirst(const char* s, const char* end, Hits hits) {
  auto at = [&](const char* p) {
    return static_cast<unsigned>(hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  };
  const auto n = static_cast<size_t>(end - s);
  if (n < 16) {
    // A short text is looked at in a copy, so that nothing past it is read.
    char block[16] = {};
    if (n) std::memcpy(block, s, n);
    const unsigned mask = at(block) & ((1u << n) - 1);
    return mask ? s + __builtin_ctz(mask) : end;
  }
  for (; end - s >= 16; s += 16)
    if (const unsigned mask = at(s)) return s + __builtin_ctz(mask);
  if (s == end) return end;
  // The last bytes, in the sixteen that end the text.
  const auto skip = static_cast<unsigned>(16 - (end - s));
  const unsigned mask = at(end - 16) >> skip;
  return mask ? s + __builtin_ctz(mask) : end;
}
#endif

// The first control byte (below 0x20) or '&' in [s, end), or end.
const char* FindControlOrReference(const char* s, const char* end) {
#if defined(__SSE2__)
  const __m128i ampersand = _mm_set1_epi8('&');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  return FindFirst(s, end, [&](__m128i x) {
    // x <= 0x1F unsigned: the larger of the two is 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl);
    return _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(x, ampersand)));
  });
#else
  for (; s < end; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 || *s == '&') return s;
  return end;
#endif
}

// The first byte of [s, end) that is c, d, a NUL or above 127, or end.
const char* FindStop(const char* s, const char* end, char c, char d) {
#if defined(__SSE2__)
  const __m128i vc = _mm_set1_epi8(c);
  const __m128i vd = _mm_set1_epi8(d);
  const __m128i zero = _mm_setzero_si128();
  return FindFirst(s, end, [&](__m128i x) {
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)), _mm_cmpeq_epi8(x, zero));
    // The sign bit marks the bytes above 127.
    return _mm_movemask_epi8(_mm_or_si128(stops, x));
  });
#else
  for (; s < end; ++s)
    if (*s == c || *s == d || *s == 0 || static_cast<unsigned char>(*s) >= 0x80) return s;
  return end;
#endif
}

// What an escaped byte is written as, as CByteString::EscapeChars writes it.
const char* EscapeCode(char c) { return c == '\'' ? "%27" : c == '"' ? "%22" : "%2a"; }

#if defined(__SSE2__)
// The n (below 16) bytes at s in a vector, zeros after them; nothing past
// them is read.
__m128i LoadShort(const char* s, size_t n) {
  std::uint64_t lo = 0, hi = 0;
  if (n >= 8) {
    std::memcpy(&lo, s, 8);
    if (n > 8) {
      // The last eight bytes, shifted down to follow the first eight.
      std::memcpy(&hi, s + n - 8, 8);
      hi >>= 8 * (16 - n);
    }
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, s, 4);
    std::memcpy(&last, s + n - 4, 4);
    lo = first | (std::uint64_t{last} << (8 * (n - 4)));
  } else if (n) {
    auto byte = [&](size_t i) { return std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i); };
    lo = byte(0) | byte(n / 2) | byte(n - 1);
  }
  return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}
#endif

}  // namespace

char* scanner_detail::PutEscaped(char* out, const char* s, size_t n, bool star) {
  const char* const end = s + n;
#if defined(__SSE2__)
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i asterisk = _mm_set1_epi8(star ? '*' : '\'');
  // Sixteen bytes are stored at a time and the escapes among them looked
  // for; the bytes stored past the first escape are written again after it.
  auto escapes = [&](__m128i x) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, apostrophe), _mm_cmpeq_epi8(x, quote)), _mm_cmpeq_epi8(x, asterisk))));
  };
  auto escape = [&](unsigned hits) {
    const auto k = static_cast<unsigned>(__builtin_ctz(hits));
    std::memcpy(out + k, EscapeCode(s[k]), 3);
    out += k + 3;
    s += k + 1;
  };
  for (;;) {
    while (end - s >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
      if (const unsigned hits = escapes(x)) {
        escape(hits);
      } else {
        s += 16;
        out += 16;
      }
    }
    // The last bytes, fewer than sixteen.
    const auto left = static_cast<size_t>(end - s);
    if (left == 0) return out;
    const __m128i x = LoadShort(s, left);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    const unsigned hits = escapes(x) & ((1u << left) - 1);
    if (!hits) return out + left;
    escape(hits);
  }
#else
  for (; s < end; ++s) {
    if (*s == '\'' || *s == '"' || (star && *s == '*')) {
      std::memcpy(out, EscapeCode(*s), 3);
      out += 3;
    } else {
      *out++ = *s;
    }
  }
  return out;
#endif
}

namespace {

char* Put(char* out, const char* s, size_t n) {
  if (n) std::memcpy(out, s, n);
  return out + n;
}

char* PutEscaped(char* out, const CByteString& s, bool star) {
  return s.IsEmpty() ? out : scanner_detail::PutEscaped(out, s.PtrAt(0), s.GetSize(), star);
}

// Whether the text at p begins with the n bytes of s, compared in place
// where they lie on one side of the gap.
bool BeginsAt(const CScanText& text, DWORD p, const char* s, DWORD n) {
  if (p > text.GetSize() || n > text.GetSize() - p) return false;
  const char* span = text.Span(p, p + n);
  return span ? std::memcmp(span, s, n) == 0 : text.StartsWithAt(p, s, FALSE) != FALSE;
}

// Whether the n bytes at p are those of s (which need not end with a NUL),
// compared in place where they lie on one side of the gap.
bool SameBytesAt(CScanText& text, DWORD p, const char* s, DWORD n) {
  const char* span = text.Span(p, p + n);
  return std::memcmp(span ? span : text.From(p), s, n) == 0;
}

// The address into a link's record, each text copied only where it differs
// from the one there: a page's links mostly share their host, and often
// their folder. (Every field of CUrlParts.)
void CopyUrl(CUrlParts& to, const CUrlParts& from) {
  to.Scheme = from.Scheme;
  to.Port = from.Port;
  if (!to.Host.SameBytes(from.Host)) to.Host = from.Host;
  if (!to.Path.SameBytes(from.Path)) to.Path = from.Path;
  if (!to.File.SameBytes(from.File)) to.File = from.File;
}

CByteString Decimal(LONG n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n));
  return CByteString(buffer);
}

}  // namespace

void scanner_detail::CleanAddress(CByteString& s) {
  // Most addresses need nothing: no control byte, no blank at either end,
  // no character reference.
  const UINT n = s.GetSize();
  if (n && *s.PtrAt(0) != ' ' && *s.PtrAt(n - 1) != ' ' &&
      FindControlOrReference(s.PtrAt(0), s.PtrAt(0) + n) == s.PtrAt(0) + n)
    return;
  s.RemoveNonPrintable(FALSE);
  s.Trim(" ");
  DecodeHtmlEntities(s);
  DecodeNumericEntities(s);
}

LRESULT CPageScanner::Report(CFoundLink& link) {
  const BYTE saved = ScriptLink;
  ScriptLink = link.ScriptReport;
  const auto [wParam, lParam] = CScanLinkMsg{&link, &Entry}.Pack();
  const LRESULT answer = Notify.Notify(wParam, lParam);
  ScriptLink = saved;
  return answer;
}

void CPageScanner::PendingLink::Shift(DWORD start, DWORD newLength, DWORD oldLength) {
  const DWORD oldEnd = start + oldLength;
  const int64_t diff = static_cast<int64_t>(newLength) - static_cast<int64_t>(oldLength);
  for (DWORD* p : {&Pos, &QuotePos, &MarkerTextPos, &MarkerStart, &MarkerEnd, &Limit, &Reach}) {
    if (*p >= oldEnd)
      *p = static_cast<DWORD>(static_cast<int64_t>(*p) + diff);
    else if (*p > start)
      *p = start + newLength;
  }
}

void CPageScanner::PendingLink::Shift(int64_t by) {
  if (by == 0) return;
  for (DWORD* p : {&Pos, &QuotePos, &MarkerTextPos, &MarkerStart, &MarkerEnd, &Limit, &Reach})
    *p = static_cast<DWORD>(static_cast<int64_t>(*p) + by);
}

void CPageScanner::ProcessLink(DWORD pos, LinkKind kind, BOOL map) {
  // What is held back goes first when this link lies where its answers may
  // write, or when this is a base (found by looking back over the tag).
  if (m_PendingCount && (pos < m_PendingReach || kind == LinkKind::BaseHref)) {
    CTracked keep(*this, pos);
    SendPending();
  }
  const bool held = Notify.IsWindow() != FALSE;
  PendingLink& l = held ? NextPendingSlot() : Scratch().Direct;
  if (!PrepareLink(l, pos, kind)) return;
  const bool mapReport = !InScriptTag && map && GetLastLinkUrl().GetScheme() != 0;
  DWORD at = l.Pos;
  if (held) {
    // To a window the link is held back and sent with the others; a Java
    // class is answered at once (its entry goes with the links of its
    // applet), and so is a link before its map's report.
    const bool now = l.Kind == LinkKind::JavaClass || mapReport;
    m_PendingReach = std::max(m_PendingReach, l.Reach);
    ++m_PendingCount;
    if (now || m_PendingCount >= kMostPending) {
      CTracked keep(*this, at);
      SendPending();
    }
  } else {
    ApplyAnswer(l, Report(l.Link));
  }

  if (mapReport) {
    CFoundLink mapLink(GetLastLinkUrl(), LinkKind::ServerMap, UseMarkers);
    mapLink.Scanner = this;
    mapLink.ScriptReport = ScriptLink;
    m_LastLinkSource = nullptr;
    LastLinkUrl.Clear();
    if (Report(mapLink) && !mapLink.NewText.IsEmpty()) InsertClientMap(at, mapLink.NewText);
  }
}

BOOL CPageScanner::PrepareLink(PendingLink& l, DWORD pos, LinkKind kind) {
  if (kind == LinkKind::None || pos >= m_Text.GetSize() || pos > ScanPos) return FALSE;
  BOOL app = FALSE;
  if (kind == LinkKind::AppCode) {
    kind = LinkKind::JavaClass;
    app = TRUE;
  } else if (kind == LinkKind::AppCodeBase) {
    kind = LinkKind::CodeBase;
    app = TRUE;
  }

  // The value: never past the end of the construct being processed, so
  // that a missing quote cannot take in the rest of the page.
  LinkScratch& scratch = Scratch();
  // It is copied out only where it is used: as the address, as a code
  // base, and for a relink's comparison with the answer.
  ValueRead& v = scratch.Read;
  if (!LocateValue(v, pos, kind == LinkKind::MetaRefresh ? '"' : 0, kind, ScanPos, FALSE)) return FALSE;
  const DWORD p = v.Pos;
  const DWORD len = v.Length;

  auto setCodeBase = [&](const CByteString& text) {
    CByteString withSlash(text);
    if (!withSlash.EndsWithChar('/')) withSlash.AppendChar('/');
    CUrlParts parsed;
    // A code base that does not parse leaves the one in force.
    if (!parsed.Parse(withSlash.GetText(), BaseUrl) || parsed.GetScheme() == 0) return;
    if (app) parsed.Path.AppendText("classes/");
    CodeBaseUrl = parsed;
    ForgetParsed(true);
  };
  if (kind == LinkKind::CodeBase) {
    if (len == 0) return FALSE;
    m_Text.CopyTo(p, len, scratch.MarkerText);
    setCodeBase(scratch.MarkerText);
  }

  // The address marker behind the value: within 16 characters of its end,
  // with nothing between but the value's closing quote, backslashes and (for
  // a comment) blanks and a ')', so that a marker of a string nearby is
  // never taken for this one's.
  const bool commentMarker = IsCommentMarkerKind(kind);
  DWORD markerPlace = p + len;
  {
    while (m_Text.At(markerPlace) == '\\') ++markerPlace;
    const char close = v.Quote == '(' ? ')' : v.Quote;
    if (v.Quote && m_Text.At(markerPlace) == close) ++markerPlace;
    if (commentMarker) {
      while (m_Text.At(markerPlace) == ' ') ++markerPlace;
      if (m_Text.At(markerPlace) == ')') ++markerPlace;
      while (m_Text.At(markerPlace) == ' ') ++markerPlace;
    }
  }
  const bool markerInReach = markerPlace < p + len + 16;
  bool marked = false;
  DWORD markerTextPos = 0, markerTextLength = 0, markerStart = 0, markerEnd = 0;
  if (commentMarker) {
    if (markerInReach && m_Text.At(markerPlace) == '/' && BeginsAt(m_Text, markerPlace, "/*nca=", 6)) {
      const int e = FindAhead(AbsentCommentClose, "*/", markerPlace + 6, FALSE);
      if (e >= 0) {
        marked = true;
        markerTextPos = markerPlace + 6;
        markerTextLength = static_cast<DWORD>(e) - markerTextPos;
        markerStart = markerPlace;
        markerEnd = static_cast<DWORD>(e) + 2;
      }
    }
  } else {
    // " ncpabs=" and the address in quotation marks, found as a value is
    // read; it is copied out only where it is used.
    if (markerInReach && m_Text.At(markerPlace) == ' ' && BeginsAt(m_Text, markerPlace, " ncpabs=\"", 9)) {
      ValueRead mv;
      if (LocateValue(mv, markerPlace + 7, 0, LinkKind::Link, ScanPos, FALSE) && mv.Quote == '"' &&
          m_Text.At(mv.Pos + mv.Length) == '"') {
        marked = true;
        markerTextPos = mv.Pos;
        markerTextLength = mv.Length;
        markerStart = markerPlace + 1;  // the blank before "ncpabs" stays
        markerEnd = mv.Pos + mv.Length + 1;
      }
    }
  }
  if (kind == LinkKind::CodeBase && marked) {
    CByteString& markerText = scratch.MarkerText;
    m_Text.CopyTo(markerTextPos, markerTextLength, markerText);
    setCodeBase(markerText);
  }

  CByteString& address = scratch.Address;
  if (UseMarkers && marked)
    m_Text.CopyTo(markerTextPos, markerTextLength, address);
  else
    m_Text.CopyTo(p, len, address);
  if (address.IsEmpty()) return FALSE;
  // A code base names a folder: its link is the folder's address.
  if (kind == LinkKind::CodeBase && !(UseMarkers && marked) && !address.EndsWithChar('/'))
    address.AppendChar('/');
  if (!UseMarkers) CleanAddress(address);
  const int hash = address.FindChar('#');
  if (hash >= 0) {
    l.Fragment.Assign(address.PtrAt(static_cast<UINT>(hash)), address.GetSize() - static_cast<UINT>(hash));
    address.Truncate(static_cast<UINT>(hash));
  } else {
    l.Fragment.RemoveAll();
  }
  if (address.IsEmpty()) return FALSE;  // a place in this same page

  const bool javaBase =
      kind == LinkKind::JavaClass || kind == LinkKind::Archive || kind == LinkKind::CodeBaseResource;
  LinkKind reported = kind;
  if (kind == LinkKind::ScriptString) reported = LinkKind::Link;
  if (kind == LinkKind::ScriptFile) reported = LinkKind::Image;
  CFoundLink& link = l.Link;
  {
    // As CFoundLink parses its text: what does not parse is left empty.
    // The record is made afresh in the storage of the one read before.
    bool ok = false;
    void* entry = nullptr;
    const CUrlParts& url = ParseAddress(address.GetText(), javaBase, ok, &entry);
    l.Source = static_cast<ParsedAddresses::Parsed*>(entry);
    l.SourceGeneration = m_ParsedGeneration;
    if (ok)
      CopyUrl(link.Url, url);
    else
      link.Url.Clear();
    link.Kind = reported;
    link.NewText.RemoveAll();
    link.AppletLink = -1;
    link.RelinkOnly = UseMarkers;
    link.Hold = ScriptHold::None;
  }
  link.Scanner = this;
  const bool scriptKind = kind == LinkKind::ScriptString || kind == LinkKind::ScriptFile;
  const bool inScript = scriptKind && !m_RestoringStyleString;
  link.InScript = inScript ? 1 : 0;
  link.ScriptReport = ScriptLink || scriptKind ? 1 : 0;
  if (link.Url.GetScheme() == 0) return FALSE;

  if (!UseMarkers && kind == LinkKind::JavaClass) {
    const int dot = link.Url.File.FindLastChar('.');
    const CByteString ext =
        dot >= 0 ? LowerCopy(link.Url.File.PtrAt(static_cast<UINT>(dot) + 1)) : CByteString();
    if (ext != "class") link.Url.File.AppendText(".class");
  }
  if (kind == LinkKind::Link) {
    // Its address is the parsed one, unchanged: it is copied only when that
    // entry may go.
    m_LastLinkSource = l.Source;
  }
  if (kind == LinkKind::BaseHref) {
    BaseUrl = link.Url;
    ForgetParsed(false);
    if (Rewrite) {
      const DWORD floor = m_Walk ? std::min(m_Walk->tagStart, p) : 0;
      const int b = m_Text.FindBackward("base href", p, floor, TRUE);
      if (b >= 0) Edit(static_cast<DWORD>(b), 9, "xbasehref");
    }
    return FALSE;
  }
  if (kind == LinkKind::FormGet && !UseMarkers) {
    // One name=value pair for every named input, in order.
    const UINT count = FormNames.CountItems();
    for (UINT i = 0; i < count; ++i) {
      CByteString piece(i == 0 ? "?" : "&");
      piece.AppendText(FormNames.GetMultiItem(i));
      piece.AppendChar('=');
      if (i < FormValues.CountItems()) piece.AppendText(FormValues.GetMultiItem(i));
      CleanAddress(piece);
      link.Url.File.AppendString(piece);
    }
  }
  if (kind == LinkKind::AppletResource || kind == LinkKind::AppletClass) link.AppletLink = LastAppletLink;

  l.Kind = kind;
  // A relink compares the answer with the value: a held link keeps a copy
  // of it; one answered at once is compared with the text, which no edit
  // reaches before its answer.
  l.ValueKept = UseMarkers && &l != &scratch.Direct;
  if (l.ValueKept)
    m_Text.CopyTo(p, len, l.Value);
  else
    l.Value.RemoveAll();
  l.Pos = p;
  l.Length = len;
  l.Quote = v.Quote;
  l.QuotePos = v.QuotePos;
  l.CommentMarker = commentMarker;
  l.Marked = marked;
  l.MarkerTextPos = markerTextPos;
  l.MarkerTextLength = markerTextLength;
  l.MarkerStart = markerStart;
  l.MarkerEnd = markerEnd;
  l.InScript = inScript;
  l.Limit = ScanPos;
  // An apostrophe that becomes a quotation mark may be as far as the end of
  // the construct.
  l.Reach = std::max({p + len, markerPlace, marked ? markerEnd : 0, v.Quote == '\'' ? ScanPos + 1 : 0});
  return TRUE;
}

namespace {

std::string_view View(const CByteString& s) { return {s.GetSize() ? s.PtrAt(0) : "", s.GetSize()}; }

// The address as GetUrl prints it, into storage kept from one use to the next.
void PrintUrl(const CUrlParts& url, CByteString& out) {
  out.RemoveAll();
  if (!out.Reserve(url.Host.GetSize() + url.Path.GetSize() + url.File.GetSize() + 24)) throw std::bad_alloc();
  CUrlParts::AppendUrl(out, url.Scheme, url.Port, View(url.Host), View(url.Path), View(url.File));
}

}  // namespace

const CByteString& CPageScanner::PrintedAddress(PendingLink& l) {
  // A page names the same addresses many times: each is printed once, as
  // long as the link's address is still the one parsed (the handler, a
  // Java class's extension or a form's query may have changed it).
  ParsedAddresses::Parsed* source = l.Source;
  const CUrlParts& url = l.Link.Url;
  if (source && l.SourceGeneration == m_ParsedGeneration && source->Url.Scheme == url.Scheme &&
      source->Url.Port == url.Port && source->Url.Host.SameBytes(url.Host) &&
      source->Url.Path.SameBytes(url.Path) && source->Url.File.SameBytes(url.File)) {
    if (source->Printed.IsEmpty()) PrintUrl(url, source->Printed);
    return source->Printed;
  }
  CByteString& printed = Scratch().Printed;
  PrintUrl(url, printed);
  return printed;
}

void CPageScanner::ApplyAnswer(PendingLink& l, LRESULT asked) {
  const LinkKind kind = l.Kind;
  CFoundLink& link = l.Link;
  const DWORD p = l.Pos;
  const DWORD len = l.Length;
  // The end of the construct moves with the edits as the scan's position
  // did when the link was answered at once.
  auto edit = [&](DWORD start, DWORD oldLength, const char* text, size_t length) {
    const auto n = static_cast<DWORD>(length);
    if (n == oldLength && n && start + n <= m_Text.GetSize() && SameBytesAt(m_Text, start, text, n)) {
      // The bytes are there already (a relinked link that kept its form):
      // the text is left as it is, the positions are treated as edited.
      ShiftPositions(start, n, n);
    } else {
      Edit(start, oldLength, text, n);
    }
    if (l.Limit >= start) {
      const int64_t moved = static_cast<int64_t>(l.Limit) + n - oldLength;
      l.Limit = static_cast<DWORD>(std::max<int64_t>(start, moved));
    }
  };
  if (kind == LinkKind::ScriptTagOther) asked = 0;
  if (kind == LinkKind::JavaClass) LastAppletLink = link.AppletLink;

  // The texts written are put together in storage kept from link to link,
  // escaped as they are copied in.
  LinkScratch& scratch = Scratch();
  const CByteString& newText = link.NewText;
  // A guessed address in script text whose target is no saved file keeps
  // the script's bytes: at most its marker is written, to be found again.
  const ScriptHold hold = l.InScript ? link.Hold : ScriptHold::None;
  if (Rewrite && asked && !newText.IsEmpty()) {
    const bool local = hold == ScriptHold::Awaited   ? true
                       : hold == ScriptHold::Unsaved ? false
                                                     : !PlaylistMode && !IsRemote(newText);
    // The marker's address, or a whole new marker: an address inside a
    // comment must not end it early.
    // Only a local answer's marker holds the address. Its room: the texts
    // escaped entirely, the marker's own opening and end, and the sixteen
    // bytes PutEscaped may store past what it writes.
    const CByteString* address = local ? &PrintedAddress(l) : nullptr;
    char* const marker = scratch.WriteRoom(
        address ? 3 * (static_cast<size_t>(address->GetSize()) + l.Fragment.GetSize()) + 32 : 32);
    auto putAddress = [&](char* out) {
      out = PutEscaped(out, *address, l.CommentMarker);
      return PutEscaped(out, l.Fragment, l.CommentMarker);
    };
    if (l.Marked) {
      if (local) {
        edit(l.MarkerTextPos, l.MarkerTextLength, marker, static_cast<size_t>(putAddress(marker) - marker));
      } else {
        edit(l.MarkerStart, l.MarkerEnd - l.MarkerStart, marker, 0);
      }
    } else if (local) {
      DWORD q = p + len;
      while (m_Text.At(q) == '\\') ++q;
      const char close = l.Quote == '(' ? ')' : l.Quote;
      if (l.Quote && m_Text.At(q) == close) ++q;
      char* out = marker;
      if (l.CommentMarker) {
        if (kind == LinkKind::StyleUrl || kind == LinkKind::StyleImport) {
          DWORD r = q;
          while (m_Text.At(r) == ' ') ++r;
          if (m_Text.At(r) == ')') q = r + 1;
        }
        out = putAddress(Put(out, "/*nca=", 6));
        out = Put(out, "*/", 2);
      } else {
        out = putAddress(Put(out, " ncpabs=\"", 9));
        *out++ = '"';
      }
      edit(q, 0, marker, static_cast<size_t>(out - marker));
    }
  }

  // Whether the answer differs from the value, each read to its first NUL.
  auto differs = [&] {
    if (!UseMarkers || newText.IsEmpty()) return false;
    if (l.ValueKept) return !newText.Equals(l.Value.GetText());
    const char* value = m_Text.Span(p, p + len);
    if (!value) {
      m_Text.CopyTo(p, len, scratch.MarkerText);
      value = scratch.MarkerText.GetText();
    }
    const size_t valueLength = strnlen(value, len);
    const char* text = newText.GetText();
    return std::strlen(text) != valueLength || std::memcmp(text, value, valueLength) != 0;
  };
  if (((Rewrite && asked) || differs()) && !newText.IsEmpty() && kind != LinkKind::ScriptTagOther &&
      hold == ScriptHold::None) {
    const UINT n = newText.GetSize();
    char* const r = scratch.WriteRoom(3 * (static_cast<size_t>(n) + l.Fragment.GetSize()) + 32);
    char* out = r;
    const bool quote = (l.Quote == 0 || l.Quote == '(') && !PlaylistMode && kind != LinkKind::StyleUrl &&
                       kind != LinkKind::StyleImport;
    if (quote) *out++ = '"';
    if (Lower(*newText.PtrAt(0)) == 'j' && newText.StartsWithNoCase("javascript:") && !l.Fragment.IsEmpty()) {
      // The fragment goes inside the call's closing apostrophe.
      out = scanner_detail::PutEscaped(out, newText.PtrAt(0), n - 1, false);
      out = PutEscaped(out, l.Fragment, false);
      out = Put(out, "%27", 3);
    } else {
      out = PutEscaped(out, newText, false);
      if (!newText.HasChar('#')) out = PutEscaped(out, l.Fragment, false);
    }
    if (quote) *out++ = '"';
    if (l.Quote == '\'' && kind != LinkKind::StyleUrl && kind != LinkKind::ScriptString &&
        kind != LinkKind::ScriptFile) {
      // 'value' becomes "value", when the value has its closing apostrophe.
      const int close = m_Text.FindChar('\'', p + len, l.Limit + 1);
      if (close >= 0) {
        edit(static_cast<DWORD>(close), 1, "\"", 1);
        edit(l.QuotePos, 1, "\"", 1);
      }
    }
    edit(p, len, r, static_cast<size_t>(out - r));
  }
}

// The held-back links go in one message: each was read from the text as it
// then stood and, since what an answer writes lies before every later link,
// the answers are written in order, each link's positions moved by what the
// earlier answers wrote.
void CPageScanner::SendPending() {
  if (!m_PendingCount) return;
  // The batch's records serve the next links once its answers are written.
  LinkScratch& scratch = Scratch();
  const size_t count = m_PendingCount;
  m_PendingCount = 0;
  m_PendingReach = 0;
  PendingLink* const pending = scratch.Pending.data();
  std::vector<unsigned char>& answers = scratch.Answers;
  answers.assign(count, 0);
  BOOL taken = FALSE;
  if (count > 1) {
    std::vector<CFoundLink*>& links = scratch.Links;
    links.clear();
    for (size_t k = 0; k < count; ++k) links.push_back(&pending[k].Link);
    CScanLinkBatch message{links.data(), answers.data(), static_cast<std::uint32_t>(count)};
    taken = SendMessage(Notify.GetWindow(), CScanLinksMsg{&message, &Entry}) ? TRUE : FALSE;
  }
  if (!taken) {
    // A single link, or a target that takes links one at a time.
    for (size_t k = 0; k < count; ++k) answers[k] = Report(pending[k].Link) ? 1 : 0;
  }
  struct Done {
    CPageScanner& s;
    ~Done() { s.m_Sending = false; }
  } done{*this};
  m_Sending = true;
  m_SendShift = 0;
  // The answers were written on the document's thread: what a link's answer
  // reads is asked for from that thread's cache while the links before it
  // are written, the records two links ahead and the texts one link ahead.
  auto texts = [](const PendingLink& l) {
    const CFoundLink& link = l.Link;
    return std::array<const CByteString*, 4>{&link.NewText, &link.Url.Host, &link.Url.Path, &link.Url.File};
  };
  for (size_t k = 0; k < count; ++k) {
    if (k + 2 < count)
      for (const CByteString* s : texts(pending[k + 2])) __builtin_prefetch(s);
    if (k + 1 < count)
      for (const CByteString* s : texts(pending[k + 1]))
        if (!s->IsEmpty()) __builtin_prefetch(s->PtrAt(0));
    pending[k].Shift(m_SendShift);
    ApplyAnswer(pending[k], answers[k]);
  }
}

char* CPageScanner::LinkScratch::WriteRoom(size_t n) {
  if (n > WrittenCapacity) {
    const size_t capacity = std::max<size_t>(n, 2 * WrittenCapacity);
    Written.reset(new char[capacity]);
    WrittenCapacity = capacity;
  }
  return Written.get();
}

CPageScanner::PendingLink& CPageScanner::NextPendingSlot() {
  LinkScratch& scratch = Scratch();
  std::vector<PendingLink>& records = scratch.Pending;
  scratch.PendingTouched = std::max(scratch.PendingTouched, m_PendingCount + 1);
  if (m_PendingCount == records.size()) {
    // Room for a few records first (most pages have few links), then for a
    // whole batch, so that growing copies the records held once at most.
    if (records.size() == records.capacity()) records.reserve(records.capacity() < 32 ? 32 : kMostPending);
    records.emplace_back();
  }
  return records[m_PendingCount];
}

struct CPageScanner::EndedScratch {
  CMutex Lock;
  std::vector<LinkScratch*> Spares GUARDED_BY(Lock);
};

CPageScanner::EndedScratch& CPageScanner::Ended() {
  // Never freed, and reachable all along: a thread that ends hands its
  // scratch on instead of freeing its thousands of texts, which at the end
  // of a run would be the last work of every thread that scanned.
  static EndedScratch* const ended = new EndedScratch;
  return *ended;
}

std::unique_ptr<CPageScanner::LinkScratch>& CPageScanner::ThreadSpareScratch() {
  struct Spare {
    std::unique_ptr<LinkScratch> Scratch;
    ~Spare() {
      if (!Scratch) return;
      EndedScratch& ended = Ended();
      CLockGuard<CMutex> hold(ended.Lock);
      try {
        ended.Spares.push_back(Scratch.get());
        Scratch.release();
      } catch (...) {
        // No room to hand it on: it is freed.
      }
    }
  };
  thread_local Spare spare;
  return spare.Scratch;
}

CPageScanner::LinkScratch& CPageScanner::TakeScratch() {
  std::unique_ptr<LinkScratch>& spare = ThreadSpareScratch();
  if (spare) {
    m_Scratch = std::move(spare);
  } else {
    EndedScratch& ended = Ended();
    {
      CLockGuard<CMutex> hold(ended.Lock);
      if (!ended.Spares.empty()) {
        m_Scratch.reset(ended.Spares.back());
        ended.Spares.pop_back();
      }
    }
    if (!m_Scratch) m_Scratch = std::make_unique<LinkScratch>();
  }
  return *m_Scratch;
}

void CPageScanner::GiveBackScratch() noexcept {
  m_PendingCount = 0;
  m_PendingReach = 0;
  if (!m_Scratch) return;
  m_Scratch->Trim();
  std::unique_ptr<LinkScratch>& spare = ThreadSpareScratch();
  if (!spare) spare = std::move(m_Scratch);
  m_Scratch.reset();
}

namespace {

// A kept text's storage is let go past this size: a scan's rare long
// address should not stay with the thread.
constexpr UINT kMostKeptText = 256;

// A text that is kept is left as it is: whatever takes it next sets it
// whole, and emptying it would write to storage that other cores (the
// document's thread writes the answers) may hold in their caches, one miss
// for each text of every record the scan used.
void TrimText(CByteString& s) noexcept {
  if (s.GetCapacity() > kMostKeptText) s = CByteString();
}

// Answers are longer (a file not retrieved gets a script of a few hundred
// bytes, made on the document's thread): theirs is kept up to a larger size,
// while the answers of the records trimmed at once keep no more than
// `budget` bytes together.
void TrimAnswer(CByteString& s, size_t& budget) noexcept {
  constexpr UINT kMostKeptAnswer = 1024;
  const UINT capacity = s.GetCapacity();
  if (capacity > kMostKeptAnswer || capacity > budget)
    s = CByteString();
  else
    budget -= capacity;
}

}  // namespace

void CPageScanner::LinkScratch::Trim() noexcept {
  Links.clear();
  Answers.clear();
  // Trimming reads every record and entry used since the last trim, their
  // answers written on the document's thread (a cache miss each), while a
  // page's texts seldom outgrow the kept sizes: it is done every few scans.
  // The records' pointers are set again whenever a record is used.
  constexpr unsigned kScansPerTrim = 8;
  if (++ScansSinceTrim < kScansPerTrim) {
    for (ParsedAddresses::Table& table : Parsed.Against) table.Clear();
    return;
  }
  ScansSinceTrim = 0;
  size_t answers = 64 * 1024;
  auto trimRecord = [&answers](PendingLink& l) {
    CFoundLink& link = l.Link;
    TrimText(link.Url.Host);
    TrimText(link.Url.Path);
    TrimText(link.Url.File);
    TrimAnswer(link.NewText, answers);
    TrimText(l.Value);
    TrimText(l.Fragment);
    link.Scanner = nullptr;
    l.Source = nullptr;
  };
  // Records after those touched were trimmed before.
  for (size_t k = 0; k < std::min(PendingTouched, Pending.size()); ++k) trimRecord(Pending[k]);
  PendingTouched = 0;
  trimRecord(Direct);
  for (ParsedAddresses::Table& table : Parsed.Against) table.Trim();
  TrimText(Read.Value);
  TrimText(MarkerText);
  TrimText(Address);
  TrimText(Printed);
  // An answer's texts are written three times their length at most.
  if (WrittenCapacity > 16 * kMostKeptText) {
    Written.reset();
    WrittenCapacity = 0;
  }
}

CPageScanner::ParsedAddresses::Parsed* CPageScanner::ParsedAddresses::Table::Find(std::string_view key,
                                                                                  size_t hash) {
  if (Slots.empty()) return nullptr;
  const size_t mask = Slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = Slots[i];
    if (slot == 0) return nullptr;
    Parsed& e = Entries[slot - 1];
    if (e.Hash == hash && e.Key.GetSize() == key.size() &&
        (key.empty() || std::memcmp(e.Key.PtrAt(0), key.data(), key.size()) == 0))
      return &e;
  }
}

CPageScanner::ParsedAddresses::Parsed& CPageScanner::ParsedAddresses::Table::Prepare(std::string_view key,
                                                                                     size_t hash) {
  if (Used == Entries.size()) Entries.emplace_back();
  Parsed& e = Entries[Used];
  e.Key.Assign(key.data(), static_cast<UINT>(key.size()));
  e.Hash = hash;
  e.Printed.RemoveAll();
  return e;
}

void CPageScanner::ParsedAddresses::Table::Commit() {
  // At most half the slots are taken, so that a search ends soon.
  if ((Used + 1) * 2 > Slots.size()) {
    std::vector<std::uint32_t> grown(std::max<size_t>(64, Slots.size() * 2), 0);
    const size_t mask = grown.size() - 1;
    for (size_t k = 0; k <= Used; ++k) {
      size_t i = Entries[k].Hash & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = static_cast<std::uint32_t>(k + 1);
    }
    Slots.swap(grown);
  } else {
    const size_t mask = Slots.size() - 1;
    size_t i = Entries[Used].Hash & mask;
    while (Slots[i]) i = (i + 1) & mask;
    Slots[i] = static_cast<std::uint32_t>(Used + 1);
  }
  ++Used;
  Touched = std::max(Touched, Used);
}

void CPageScanner::ParsedAddresses::Table::Clear() noexcept {
  if (Used) std::fill(Slots.begin(), Slots.end(), 0);
  Used = 0;
}

void CPageScanner::ParsedAddresses::Table::Trim() noexcept {
  // Enough for the addresses of most pages.
  constexpr size_t kKeptEntries = 256;
  Clear();
  while (Entries.size() > kKeptEntries) Entries.pop_back();
  for (size_t k = 0; k < std::min(Touched, Entries.size()); ++k) {
    Parsed& e = Entries[k];
    TrimText(e.Url.Host);
    TrimText(e.Url.Path);
    TrimText(e.Url.File);
    TrimText(e.Printed);
    TrimText(e.Key);
  }
  Touched = 0;
  if (Slots.size() > 2 * kKeptEntries) std::vector<std::uint32_t>().swap(Slots);
}

void CPageScanner::InsertClientMap(DWORD pos, const CByteString& areas) {
  DWORD lt = 0;
  if (m_Walk && m_Walk->tagStart <= pos && m_Text.At(m_Walk->tagStart) == '<') {
    lt = m_Walk->tagStart;
  } else {
    const int b = m_Text.FindBackward("<", pos, 0, FALSE);
    if (b < 0) return;
    lt = static_cast<DWORD>(b);
  }
  const CByteString number = Decimal(MapCounter);
  // The image tag's first white space, or its end.
  DWORD k = lt;
  const DWORD size = m_Text.GetSize();
  while (k < size && !IsSpace(m_Text.At(k)) && m_Text.At(k) != '>') ++k;
  CByteString usemap;
  if (k < size && IsSpace(m_Text.At(k))) {
    usemap = "USEMAP=#NCPMAP";
    usemap.AppendString(number);
    usemap.AppendChar(' ');
    Edit(k + 1, 0, usemap);
  } else {
    usemap = " USEMAP=#NCPMAP";
    usemap.AppendString(number);
    Edit(k, 0, usemap);
  }
  // The AREA list goes in as the handler made it: its quotes are its own.
  CByteString mapText("<MAP NAME=NCPMAP");
  mapText.AppendString(number);
  mapText.AppendChar('>');
  mapText.AppendString(areas);
  mapText.AppendText("</MAP>");
  Edit(lt, 0, mapText);
  ++MapCounter;
}

void CPageScanner::RestoreMarked() {
  const CFastPattern& marked = GetScanPatterns().MarkedFast;
  static constexpr char kMarker[] = "/*nca=";
  constexpr DWORD kMarkerLength = sizeof kMarker - 1;
  auto isQuote = [](char c) { return c == '\'' || c == '"'; };
  // The pattern's match at the quote q (its last byte, or -1), for a string
  // as the pass finds them: from q to the next quote, longer than the two
  // quotes, and followed by blanks and a ')' at most, then "/*nca=" at
  // `marker`. What is left to look at is the string's bytes and the
  // comment's address up to its "*/"; a byte above 127 in either is left to
  // the pattern itself.
  auto matchAt = [&](DWORD q, DWORD marker) -> int {
    const DWORD size = m_Text.GetSize();
    const char* t = m_Text.From(q);
    const char* const end = t + (size - q);
    // Each stretch up to its stop, sixteen bytes at a time.
    const char* stop = FindStop(t + 1, end, '\'', '"');
    if (stop != end && *stop == 0) return -1;
    if (stop != end && !isQuote(*stop)) return marked.MatchAt(t, size - q, 0);
    const DWORD address = marker + kMarkerLength - q;
    stop = FindStop(t + address, end, '*', '*');
    if (stop != end && *stop == 0) return -1;
    if (stop != end && *stop != '*') return marked.MatchAt(t, size - q, 0);
    const auto k = static_cast<DWORD>(stop - t);
    // One byte of address at least, then "*/".
    if (k == address || q + k + 1 >= size || t[k] != '*' || t[k + 1] != '/') return -1;
    return static_cast<int>(k + 1);
  };
  // The string from the quote q to the quote close, which the marker at
  // `marker` follows: reported when the whole pattern matches there. The
  // place after it, or None.
  auto restore = [&](DWORD q, DWORD close, DWORD marker) -> DWORD {
    // A style's url( ) or @import string is no script text: its marker
    // follows the ')', or "@import" comes before it.
    bool style = false;
    for (DWORD k = close + 1; k < marker; ++k) style = style || m_Text.At(k) == ')';
    if (!style) {
      DWORD b = q;
      while (b > 0 && IsSpace(m_Text.At(b - 1))) --b;
      style = b >= 7 && m_Text.StartsWithAt(b - 7, "@import", TRUE);
    }
    const int e = m_QuickLooks ? matchAt(q, marker) : marked.MatchAt(m_Text.From(q), m_Text.GetSize() - q, 0);
    if (e < 0) return None;
    // The pass keeps its own place, moved by the edits like any other.
    DWORD last = q + static_cast<DWORD>(e);
    {
      CTracked keep(*this, last);
      ScanPos = last;
      m_RestoringStyleString = style;
      ProcessLink(q, LinkKind::ScriptString, FALSE);
      m_RestoringStyleString = false;
    }
    return std::max(last, q + 1);
  };

  if (!m_QuickLooks) {
    // The plain way: every quote in turn, the string up to the next quote.
    for (DWORD q = 0; q < m_Text.GetSize();) {
      if (!isQuote(m_Text.At(q))) {
        ++q;
        continue;
      }
      DWORD close = q + 1;
      while (close < m_Text.GetSize() && !isQuote(m_Text.At(close))) ++close;
      if (close >= m_Text.GetSize()) break;
      DWORD r = close + 1;
      while (m_Text.At(r) == ' ') ++r;
      if (m_Text.At(r) == ')') ++r;
      while (m_Text.At(r) == ' ') ++r;
      if (close == q + 1 || !m_Text.StartsWithAt(r, kMarker, FALSE)) {
        q = close;
        continue;
      }
      const DWORD next = restore(q, close, r);
      q = next == None ? q + 1 : next;
    }
    SendPending();
    return;
  }

  // A match is a string, from a quote to the next one, whose closing quote
  // the marker comment follows (blanks and a ')' between): the pass goes
  // from marker to marker, and for each the string before it is the one
  // between the two quotes before it. The quotes are read once, up to the
  // string of the marker at hand.
  DWORD pos = 0;           // every quote before this has been passed
  DWORD from = 0;          // where the next marker is looked for
  DWORD scanned = 0;       // the quotes in [pos, scanned) have been read
  DWORD lastQuote = None;  // the last of them
  while (from < m_Text.GetSize()) {
    const DWORD size = m_Text.GetSize();
    const char* text = m_Text.From(from);
    // The next "/*nca=": a '*' is rarer than a '/' in pages and scripts.
    const char* hit = nullptr;
    for (const char* star = text; (star = static_cast<const char*>(std::memchr(
                                       star + 1, '*', size - from - (star + 1 - text)))) != nullptr;) {
      if (static_cast<DWORD>(star - text) + kMarkerLength - 1 > size - from) break;
      if (star[-1] == '/' && std::memcmp(star + 1, kMarker + 2, kMarkerLength - 2) == 0) {
        hit = star - 1;
        break;
      }
    }
    if (hit == nullptr) break;
    const DWORD marker = from + static_cast<DWORD>(hit - text);
    from = marker + 1;
    DWORD r = marker;
    while (r > pos && m_Text.At(r - 1) == ' ') --r;
    if (r > pos && m_Text.At(r - 1) == ')') --r;
    while (r > pos && m_Text.At(r - 1) == ' ') --r;
    if (r <= pos + 1 || !isQuote(m_Text.At(r - 1))) continue;
    const DWORD close = r - 1;
    if (scanned < pos) {
      scanned = pos;
      lastQuote = None;
    }
    if (scanned < close) {
      const char* run = m_Text.From(scanned);
      const auto* a = static_cast<const char*>(memrchr(run, '\'', close - scanned));
      const auto* b = static_cast<const char*>(memrchr(run, '"', close - scanned));
      const char* found = a && (!b || a > b) ? a : b;
      if (found) lastQuote = scanned + static_cast<DWORD>(found - run);
      scanned = close;
    }
    if (lastQuote == None || lastQuote < pos || lastQuote + 1 == close) continue;
    const DWORD next = restore(lastQuote, close, marker);
    if (next == None) continue;
    pos = from = scanned = next;
    lastQuote = None;
  }
  // The walk reads the text from its start: with every answer written.
  SendPending();
}
