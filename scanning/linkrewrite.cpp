// What is done with each link found: its value read and cleaned, its report
// to the document, the replacement text and the address marker written into
// the page, and the client-side map put in place of a server-side one.
#include <algorithm>
#include <cstdio>

#include "resources/workermessages.h"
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

bool IsRemote(const CByteString& text) {
  return text.StartsWithNoCase("http://") || text.StartsWithNoCase("https://") ||
         text.StartsWithNoCase("ftp://");
}

// %XX for every byte of the set ("'\"" or "'\"*"); a text without any is
// left as it is.
void EscapeQuotes(CByteString& text, bool star) {
  const char* p = text.IsEmpty() ? "" : text.PtrAt(0);
  const UINT n = text.GetSize();
  for (UINT i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\'' || c == '"' || (star && c == '*')) {
      text.EscapeChars("%", star ? "'\"*" : "'\"");
      return;
    }
  }
}

CByteString Decimal(LONG n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n));
  return CByteString(buffer);
}

}  // namespace

LRESULT CPageScanner::Report(CFoundLink& link, BOOL scriptLink) {
  const BYTE saved = ScriptLink;
  if (scriptLink) ScriptLink = 1;
  const auto [wParam, lParam] = CScanLinkMsg{&link, &Entry}.Pack();
  const LRESULT answer = Notify.Notify(wParam, lParam);
  ScriptLink = saved;
  return answer;
}

void CPageScanner::ProcessLink(DWORD pos, LinkKind kind, BOOL map) {
  if (kind == LinkKind::None || pos >= m_Text.GetSize() || pos > ScanPos) return;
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
  ValueRead v;
  if (!ReadValue(v, pos, kind == LinkKind::MetaRefresh ? '"' : 0, kind, ScanPos, FALSE)) return;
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
    if (len == 0) return;
    setCodeBase(v.Value);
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
  CByteString markerText;
  DWORD markerTextPos = 0, markerTextLength = 0, markerStart = 0, markerEnd = 0;
  if (commentMarker) {
    const int b = markerInReach && m_Text.StartsWithAt(markerPlace, "/*nca=", FALSE)
                      ? static_cast<int>(markerPlace)
                      : -1;
    if (b >= 0) {
      const int e = FindAhead(AbsentCommentClose, "*/", static_cast<DWORD>(b) + 6, FALSE);
      if (e >= 0) {
        marked = true;
        markerTextPos = static_cast<DWORD>(b) + 6;
        markerTextLength = static_cast<DWORD>(e) - markerTextPos;
        markerText = m_Text.Mid(markerTextPos, markerTextLength);
        markerStart = static_cast<DWORD>(b);
        markerEnd = static_cast<DWORD>(e) + 2;
      }
    }
  } else {
    const int b = markerInReach && m_Text.StartsWithAt(markerPlace, " ncpabs=\"", FALSE)
                      ? static_cast<int>(markerPlace)
                      : -1;
    if (b >= 0) {
      ValueRead mv;
      if (ReadValue(mv, static_cast<DWORD>(b) + 7, 0, LinkKind::Link, ScanPos, FALSE) && mv.Quote == '"' &&
          m_Text.At(mv.Pos + mv.Length) == '"') {
        marked = true;
        markerText = mv.Value;
        markerTextPos = mv.Pos;
        markerTextLength = mv.Length;
        markerStart = static_cast<DWORD>(b) + 1;  // the blank before "ncpabs" stays
        markerEnd = mv.Pos + mv.Length + 1;
      }
    }
  }
  if (kind == LinkKind::CodeBase && marked) setCodeBase(markerText);

  CByteString address = UseMarkers && marked ? markerText : v.Value;
  if (address.IsEmpty()) return;
  // A code base names a folder: its link is the folder's address.
  if (kind == LinkKind::CodeBase && !(UseMarkers && marked) && !address.EndsWithChar('/'))
    address.AppendChar('/');
  if (!UseMarkers) CleanAddress(address);
  CByteString fragment;
  const int hash = address.FindChar('#');
  if (hash >= 0) {
    fragment = address.Mid(static_cast<UINT>(hash));
    address.Truncate(static_cast<UINT>(hash));
  }
  if (address.IsEmpty()) return;  // a place in this same page

  const bool javaBase =
      kind == LinkKind::JavaClass || kind == LinkKind::Archive || kind == LinkKind::CodeBaseResource;
  LinkKind reported = kind;
  if (kind == LinkKind::ScriptString) reported = LinkKind::Link;
  if (kind == LinkKind::ScriptFile) reported = LinkKind::Image;
  // A link answered in a batch is the record it was collected as.
  const bool answered = m_Batch && !m_Batch->Collecting && m_Batch->Next < m_Batch->Links.size() &&
                        m_Batch->Indices[m_Batch->Next] == m_Processing;
  auto parsed = [&]() {
    // As CFoundLink parses its text: what does not parse is left empty.
    bool ok = false;
    const CUrlParts& url = ParseAddress(address.GetText(), javaBase, ok);
    return ok ? CFoundLink(url, reported, UseMarkers) : CFoundLink(CUrlParts(), reported, UseMarkers);
  };
  CFoundLink link = answered ? std::move(m_Batch->Links[m_Batch->Next]) : parsed();
  link.Scanner = this;
  const bool inScript =
      (kind == LinkKind::ScriptString || kind == LinkKind::ScriptFile) && !m_RestoringStyleString;
  link.InScript = inScript ? 1 : 0;
  if (link.Url.GetScheme() == 0) return;

  if (!UseMarkers && kind == LinkKind::JavaClass) {
    const int dot = link.Url.File.FindLastChar('.');
    const CByteString ext =
        dot >= 0 ? LowerCopy(link.Url.File.PtrAt(static_cast<UINT>(dot) + 1)) : CByteString();
    if (ext != "class") link.Url.File.AppendText(".class");
  }
  if (kind == LinkKind::Link) LastLinkUrl = link.Url;
  if (kind == LinkKind::BaseHref) {
    BaseUrl = link.Url;
    ForgetParsed(false);
    if (Rewrite) {
      const DWORD floor = m_Walk ? std::min(m_Walk->tagStart, p) : 0;
      const int b = m_Text.FindBackward("base href", p, floor, TRUE);
      if (b >= 0) Edit(static_cast<DWORD>(b), 9, "xbasehref");
    }
    return;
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

  LRESULT asked = 0;
  if (m_Batch && m_Batch->Collecting) {
    // Reported later with the others of its script; nothing is written now.
    m_Batch->Reach = std::max({m_Batch->Reach, markerPlace, marked ? markerEnd : 0});
    m_Batch->Links.push_back(std::move(link));
    m_Batch->Indices.push_back(m_Processing);
    return;
  }
  if (answered) {
    asked = m_Batch->Answers[m_Batch->Next++];
  } else {
    asked = Report(link, kind == LinkKind::ScriptString || kind == LinkKind::ScriptFile);
  }
  if (kind == LinkKind::ScriptTagOther) asked = 0;
  if (kind == LinkKind::JavaClass) LastAppletLink = link.AppletLink;

  const CByteString& newText = link.NewText;
  // A guessed address in script text whose target is no saved file keeps
  // the script's bytes: at most its marker is written, to be found again.
  const ScriptHold hold = inScript ? link.Hold : ScriptHold::None;
  if (Rewrite && asked && !newText.IsEmpty()) {
    const bool local = hold == ScriptHold::Awaited   ? true
                       : hold == ScriptHold::Unsaved ? false
                                                     : !PlaylistMode && !IsRemote(newText);
    CByteString markerAddress = link.Url.GetUrl();
    if (local) markerAddress.AppendString(fragment);
    // An address inside a comment must not end it early.
    EscapeQuotes(markerAddress, commentMarker);
    if (marked) {
      if (local)
        Edit(markerTextPos, markerTextLength, markerAddress);
      else
        Edit(markerStart, markerEnd - markerStart, CByteString());
    } else if (local) {
      DWORD q = p + len;
      while (m_Text.At(q) == '\\') ++q;
      const char close = v.Quote == '(' ? ')' : v.Quote;
      if (v.Quote && m_Text.At(q) == close) ++q;
      CByteString marker;
      if (commentMarker) {
        if (kind == LinkKind::StyleUrl || kind == LinkKind::StyleImport) {
          DWORD r = q;
          while (m_Text.At(r) == ' ') ++r;
          if (m_Text.At(r) == ')') q = r + 1;
        }
        marker = "/*nca=";
        marker.AppendString(markerAddress);
        marker.AppendText("*/");
      } else {
        marker = " ncpabs=\"";
        marker.AppendString(markerAddress);
        marker.AppendChar('"');
      }
      Edit(q, 0, marker);
    }
  }

  const bool differs = UseMarkers && !newText.IsEmpty() && !newText.Equals(v.Value.GetText());
  if (((Rewrite && asked) || differs) && !newText.IsEmpty() && kind != LinkKind::ScriptTagOther &&
      hold == ScriptHold::None) {
    CByteString r(newText);
    if (r.StartsWithNoCase("javascript:") && !fragment.IsEmpty()) {
      r.Truncate(r.GetSize() - 1);
      r.AppendString(fragment);
      r.AppendChar('\'');
    } else if (!r.HasChar('#')) {
      r.AppendString(fragment);
    }
    EscapeQuotes(r, false);
    if ((v.Quote == 0 || v.Quote == '(') && !PlaylistMode && kind != LinkKind::StyleUrl &&
        kind != LinkKind::StyleImport) {
      CByteString quoted;
      if (!quoted.Reserve(r.GetSize() + 2)) throw std::bad_alloc();
      quoted.AppendChar('"');
      quoted.AppendString(r);
      quoted.AppendChar('"');
      r = std::move(quoted);
    }
    if (v.Quote == '\'' && kind != LinkKind::StyleUrl && kind != LinkKind::ScriptString &&
        kind != LinkKind::ScriptFile) {
      // 'value' becomes "value", when the value has its closing apostrophe.
      const int close = m_Text.FindChar('\'', p + len, ScanPos + 1);
      if (close >= 0) {
        Edit(static_cast<DWORD>(close), 1, "\"");
        Edit(v.QuotePos, 1, "\"");
      }
    }
    Edit(p, len, r);
  }

  if (!InScriptTag && map && LastLinkUrl.GetScheme() != 0) {
    CFoundLink mapLink(LastLinkUrl, LinkKind::ServerMap, UseMarkers);
    mapLink.Scanner = this;
    LastLinkUrl.Clear();
    if (Report(mapLink, FALSE) && !mapLink.NewText.IsEmpty()) InsertClientMap(p, mapLink.NewText);
  }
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
  const CRegExp& marked = GetScanPatterns().Marked;
  DWORD q = 0;
  while (q < m_Text.GetSize()) {
    const DWORD size = m_Text.GetSize();
    const char c = m_Text.At(q);
    if (c != '\'' && c != '"') {
      ++q;
      continue;
    }
    // A quick look before the pattern: the string ends at the next quote of
    // either kind, and the marker comment must follow it. The bytes up to
    // that quote hold no quote, so no match can begin among them.
    DWORD close = q + 1;
    while (close < size && m_Text.At(close) != '\'' && m_Text.At(close) != '"') ++close;
    if (close >= size) return;
    DWORD r = close + 1;
    while (m_Text.At(r) == ' ') ++r;
    if (m_Text.At(r) == ')') ++r;
    while (m_Text.At(r) == ' ') ++r;
    if (close == q + 1 || !m_Text.StartsWithAt(r, "/*nca=", FALSE)) {
      q = close;
      continue;
    }
    // A style's url( ) or @import string is no script text: its marker
    // follows the ')', or "@import" comes before it.
    bool style = false;
    for (DWORD k = close + 1; k < r; ++k) style = style || m_Text.At(k) == ')';
    if (!style) {
      DWORD b = q;
      while (b > 0 && IsSpace(m_Text.At(b - 1))) --b;
      style = b >= 7 && m_Text.StartsWithAt(b - 7, "@import", TRUE);
    }
    const int e = marked.MatchAt(m_Text.From(q), size - q, 0);
    if (e < 0) {
      ++q;
      continue;
    }
    // The pass keeps its own place, moved by the edits like any other.
    DWORD last = q + static_cast<DWORD>(e);
    {
      CTracked keep(*this, last);
      ScanPos = last;
      m_RestoringStyleString = style;
      ProcessLink(q, LinkKind::ScriptString, FALSE);
      m_RestoringStyleString = false;
    }
    q = std::max(last, q + 1);
  }
}
