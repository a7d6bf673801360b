#include "scanning/pagescanner.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/hashindex.h"
#include "resources/ids.h"
#include "resources/workermessages.h"
#include "scanning/foundlink.h"
#include "scanning/scannerimpl.h"
#include "scanning/scanpatterns.h"

using namespace scanner_detail;

namespace {

// The file name of an address without its query, lower-cased.
CByteString PlainFileName(const CUrlParts& url) {
  CByteString name(url.File);
  const int q = name.FindChar('?');
  if (q >= 0) name.Truncate(static_cast<UINT>(q));
  name.MakeLower();
  return name;
}

// The media type of a content-type text, lower-cased, without parameters.
CByteString MediaType(const char* contentType) {
  CByteString type(contentType ? contentType : "");
  const int semicolon = type.FindChar(';');
  if (semicolon >= 0) type.Truncate(static_cast<UINT>(semicolon));
  type.Trim(" \t");
  type.MakeLower();
  return type;
}

}  // namespace

CPageScanner::CTracked::CTracked(CPageScanner& scanner, DWORD& position) : m_Scanner(scanner) {
  // The walk nests at most a few tracked positions.
  if (scanner.m_TrackedCount >= static_cast<int>(sizeof scanner.m_Tracked / sizeof scanner.m_Tracked[0]))
    throw std::logic_error("too many tracked scan positions");
  scanner.m_Tracked[scanner.m_TrackedCount++] = &position;
}

CPageScanner::CTracked::~CTracked() { --m_Scanner.m_TrackedCount; }

CPageScanner::CPageScanner(CByteString& text, const CNotifyTarget& notify, const CUrlParts& base, LONG entry,
                           const CScanOptions& options, const char* contentType)
    : Text(std::move(text)),
      Notify(notify),
      Entry(entry),
      Rewrite(options.Rewrite ? 1 : 0),
      UseMarkers(options.UseMarkers ? 1 : 0),
      SaveWhenDone(options.SaveWhenDone ? 1 : 0),
      ScanScripts(options.ScanScripts ? 1 : 0),
      BaseUrl(base),
      CodeBaseUrl(base),
      MimeType(contentType ? contentType : "") {
  text.RemoveAll();
  PickContentMode();
}

void CPageScanner::PickContentMode() {
  StyleMode = ScriptMode = PlaylistMode = SkipMode = 0;
  const CByteString type = MediaType(MimeType.GetText());
  const CByteString file = PlainFileName(BaseUrl);
  if (type.StartsWith("image/")) {
    // HTML: an image type on a page is a server's mistake.
  } else if (file.EndsWith(".css") || type == "text/css") {
    StyleMode = 1;
  } else if (file.EndsWith(".js") || type.Contains("javascript") || type.Contains("json")) {
    ScriptMode = 1;
  } else if (file.EndsWith(".m3u") || type == "audio/x-pn-realaudio" || type == "audio/x-mpegurl") {
    const BOOL binary = Text.StartsWith(".RMF") || Text.HasChar('\0');
    (binary ? SkipMode : PlaylistMode) = 1;
  } else if (file.EndsWith(".ram") || file.EndsWith(".rpm") || file.EndsWith(".rm")) {
    (Text.StartsWith("http://") ? PlaylistMode : SkipMode) = 1;
  }
}

CPageScanner::~CPageScanner() {
  m_LastLinkSource = nullptr;
  GiveBackScratch();
}

void CPageScanner::ReleaseScanState() {
  SettleLastLink();
  GiveBackScratch();
}

void CPageScanner::Scan() {
  if (SkipMode) return;
  const CScanPatterns& patterns = GetScanPatterns();
  (void)patterns;
  // A saved copy read for a relink is not needed as it was: it is edited in
  // its own storage.
  if (m_EditInPlace)
    m_Text.LoadToEdit(Text);
  else
    m_Text.Load(Text);
  std::fill(std::begin(m_Absent), std::end(m_Absent), 0);
  m_AbsentMost = 0;
  m_TrackedCount = 0;
  m_RestoringStyleString = false;
  LinkPositions.RemoveAll();
  LinkKinds.RemoveAll();
  // The bases may have been set since the last scan.
  ForgetParsed(false);
  ForgetParsed(true);
  try {
    if (UseMarkers) RestoreMarked();
    ScanPos = 0;
    MapCounter = 0;
    InScriptTag = 0;
    ScriptLink = 0;
    if (StyleMode)
      ScanStyle(0);
    else if (ScriptMode)
      ScanScriptFile();
    else if (PlaylistMode)
      ScanLines();
    else
      WalkHtml();
    SendPending();
    // An unchanged text stays as it was given; an edited one takes the scan
    // buffer's storage.
    if (m_EditInPlace || m_Text.IsEdited()) m_Text.Store(Text);
  } catch (...) {
    // Text still holds the page as it was given, unless it was edited in
    // place: then it is gone, and nothing may be saved over the copy.
    if (m_EditInPlace) {
      ReadFailed = 1;
      SaveWhenDone = 0;
    }
    m_Text.Clear();
    m_Walk = nullptr;
    m_PendingCount = 0;
    m_PendingReach = 0;
    LinkPositions.RemoveAll();
    LinkKinds.RemoveAll();
    throw;
  }
  m_Text.Clear();
}

const CUrlParts& CPageScanner::ParseAddress(const char* text, bool codeBase, bool& ok, void** entry) {
  ParsedAddresses::Table& table = Scratch().Parsed.Against[codeBase ? 1 : 0];
  const std::string_view key(text);
  const size_t hash = static_cast<size_t>(HashBytes(key.data(), key.size()));
  ParsedAddresses::Parsed* found = table.Find(key, hash);
  if (!found) {
    if (table.Used >= ParsedAddresses::kMost) {
      SettleLastLink();
      table.Clear();
      ++m_ParsedGeneration;
    }
    found = &table.Prepare(key, hash);
    found->Ok = found->Url.Parse(text, codeBase ? CodeBaseUrl : BaseUrl, FALSE) != FALSE;
    table.Commit();
  }
  ok = found->Ok;
  if (entry) *entry = found;
  return found->Url;
}

void CPageScanner::ForgetParsed(bool codeBase) {
  SettleLastLink();
  Scratch().Parsed.Against[codeBase ? 1 : 0].Clear();
  ++m_ParsedGeneration;
}

const CUrlParts& CPageScanner::GetLastLinkUrl() const {
  return m_LastLinkSource ? static_cast<const ParsedAddresses::Parsed*>(m_LastLinkSource)->Url : LastLinkUrl;
}

void CPageScanner::SettleLastLink() {
  if (!m_LastLinkSource) return;
  LastLinkUrl = static_cast<const ParsedAddresses::Parsed*>(m_LastLinkSource)->Url;
  m_LastLinkSource = nullptr;
}

void CPageScanner::RecordLink(DWORD pos, LinkKind kind) {
  SettlePositions();
  if (LinkPositions.IsEmpty()) m_PositionsRising = true;
  if (!LinkPositions.IsEmpty() && pos < *LinkPositions.GetLast()) m_PositionsRising = false;
  if (LinkPositions.Add(pos) < 0 || LinkKinds.Add(kind) < 0) throw std::bad_alloc();
}

void CPageScanner::ShiftPositions(DWORD start, DWORD newLength, DWORD oldLength) {
  const int64_t diff = static_cast<int64_t>(newLength) - static_cast<int64_t>(oldLength);
  const DWORD oldEnd = start + oldLength;
  auto shifted = [&](DWORD p) { return static_cast<DWORD>(static_cast<int64_t>(p) + diff); };
  if (ScanPos >= start) ScanPos = std::max<DWORD>(start, shifted(ScanPos));
  // While the recorded links are processed in order, an edit usually lies
  // before every link still to come, and the positions rise: they all move
  // by the same difference, which is then kept aside instead of being added
  // to each (a script's many links would cost the square of their number).
  const UINT next = m_Processing + 1;
  if (m_Processing != None && m_PositionsRising && next < LinkPositions.GetSize() &&
      PositionAt(next) >= oldEnd && (m_ShiftFrom == None || m_ShiftFrom <= next)) {
    if (m_ShiftFrom == None) m_ShiftFrom = next;
    m_ShiftBy += diff;
  } else {
    SettlePositions();
  }
  for (UINT i = m_ShiftFrom == None ? 0 : LinkPositions.GetSize(); i < LinkPositions.GetSize(); ++i) {
    DWORD& p = LinkPositions[i];
    if (p >= oldEnd) {
      p = shifted(p);
    } else if (p >= start) {
      LinkKinds[i] = LinkKind::None;  // inside the replaced bytes: the link is gone
      m_PositionsRising = false;      // and its position may now lie above later ones
    }
  }
  if (m_Sending) {
    m_SendShift += diff;
  } else if (m_PendingCount && start < m_PendingReach) {
    // An edit of the walk before links held back (a code base put into
    // their tag).
    m_PendingReach = 0;
    for (size_t k = 0; k < m_PendingCount; ++k) {
      PendingLink& l = m_Scratch->Pending[k];
      l.Shift(start, newLength, oldLength);
      m_PendingReach = std::max(m_PendingReach, l.Reach);
    }
  }
  for (int i = 0; i < m_TrackedCount; ++i) {
    DWORD& p = *m_Tracked[i];
    if (p == None) continue;
    if (p >= oldEnd)
      p = shifted(p);
    else if (p > start)
      p = start + newLength;
  }
  // What a search found absent stays absent behind the edit. Most edits
  // lie before every tail: the longest settles that.
  const DWORD size = m_Text.GetSize();
  const DWORD oldSize = static_cast<DWORD>(static_cast<int64_t>(size) - diff);
  if (m_AbsentMost && (m_AbsentMost > oldSize || oldEnd > oldSize - m_AbsentMost)) {
    m_AbsentMost = 0;
    for (DWORD& tail : m_Absent) {
      if (tail && oldEnd > oldSize - tail) tail = oldEnd >= oldSize ? 0 : std::min(tail, oldSize - oldEnd);
      m_AbsentMost = std::max(m_AbsentMost, tail);
    }
  }
}

void CPageScanner::Edit(DWORD start, DWORD oldLength, const CByteString& text) {
  Edit(start, oldLength, text.GetSize() ? text.PtrAt(0) : "", text.GetSize());
}

void CPageScanner::Edit(DWORD start, DWORD oldLength, const char* text, DWORD length) {
  m_Text.Replace(start, oldLength, text, length);
  ShiftPositions(start, length, oldLength);
}

int CPageScanner::FindAhead(int which, const char* needle, DWORD from, BOOL noCase) {
  const DWORD size = m_Text.GetSize();
  DWORD& tail = m_Absent[which];
  const DWORD stop = size - std::min(tail, size);
  if (from >= stop) return -1;
  int at = -1;
  const char* t = m_QuickLooks && !noCase ? m_Text.Span(from, size) : nullptr;
  if (t) {
    // In place, where the rest of the text lies on one side of the gap: the
    // first byte by memchr, then the others.
    const auto n = static_cast<DWORD>(std::strlen(needle));
    const DWORD last = n == 0 || n > size ? from : std::min(stop, size - n + 1);
    for (DWORD p = from; p < last; ++p) {
      const void* hit = std::memchr(t + (p - from), needle[0], last - p);
      if (!hit) break;
      p = from + static_cast<DWORD>(static_cast<const char*>(hit) - t);
      if (std::memcmp(t + (p - from) + 1, needle + 1, n - 1) == 0) {
        at = static_cast<int>(p);
        break;
      }
    }
  } else {
    at = m_Text.Find(needle, from, stop, noCase);
  }
  if (at < 0) {
    tail = size - from;
    m_AbsentMost = std::max(m_AbsentMost, tail);
  }
  return at;
}

BOOL CPageScanner::ReadValue(ValueRead& v, DWORD pos, char quote, LinkKind kind, DWORD limit,
                             BOOL stopAtCloseTag) const {
  if (!LocateValue(v, pos, quote, kind, limit, stopAtCloseTag)) return FALSE;
  m_Text.CopyTo(v.Pos, v.Length, v.Value);
  return TRUE;
}

BOOL CPageScanner::LocateValue(ValueRead& v, DWORD pos, char quote, LinkKind kind, DWORD limit,
                               BOOL stopAtCloseTag) const {
  const DWORD size = m_Text.GetSize();
  if (pos >= size) return FALSE;
  limit = std::min(limit, size);
  // The bytes up to the limit, read in place where they do not straddle
  // the gap (the byte after the limit is asked of the text object).
  const char* span = m_Text.Span(pos, limit);
  auto read = [&](auto at) {
    DWORD p = pos;
    while (p < limit && (IsSpace(at(p)) || at(p) == '=' || IsControl(at(p)))) ++p;
    v.QuotePos = p;
    char q = quote;
    if (!q && p < limit) {
      const char c = at(p);
      if (c == '"' || c == '\'' || c == '(') {
        q = c;
        ++p;
      }
    }
    DWORD e = p;
    if (q) {
      while (p < limit && (IsSpace(at(p)) || IsControl(at(p)))) ++p;
      const char close = q == '(' ? ')' : q;
      e = p;
      if (span && m_QuickLooks && p < limit) {
        // In place: the closing quote by memchr, and before it only a '<'
        // can end the value.
        const char* u = span + (p - pos);
        const DWORD n = limit - p;
        const void* hit = std::memchr(u, close, n);
        DWORD upTo = hit ? static_cast<DWORD>(static_cast<const char*>(hit) - u) : n;
        for (DWORD from = 0; stopAtCloseTag && from < upTo;) {
          const void* lt = std::memchr(u + from, '<', upTo - from);
          if (!lt) break;
          const DWORD j = static_cast<DWORD>(static_cast<const char*>(lt) - u);
          if (m_Text.At(p + j + 1) == '/') upTo = j;
          from = j + 1;
        }
        e = p + upTo;
      }
      while (e < limit) {
        const char c = at(e);
        if (c == close) break;
        // An unterminated quote ends where the walk ended its tag.
        if (stopAtCloseTag && c == '<' && m_Text.At(e + 1) == '/') break;
        ++e;
      }
    } else {
      while (e < limit) {
        const char c = at(e);
        if (PlaylistMode) {
          if (c == '\r' || c == '\n') break;
        } else if (kind == LinkKind::StyleImport) {
          // A comment after a bare address is not part of it: its marker.
          if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == ';') break;
          if (c == '/' && m_Text.At(e + 1) == '*') break;
        } else if (kind == LinkKind::StyleUrl) {
          if (c == ')') break;
        } else if (c == ' ' || c == '>' || c == '\r' || c == '\n' || c == '\t') {
          break;
        }
        ++e;
      }
    }
    while (e > p && at(e - 1) == '\\') --e;
    v.Pos = p;
    v.Length = e - p;
    v.Quote = q;
  };
  if (span)
    read([span, pos](DWORD i) { return span[i - pos]; });
  else
    read([this](DWORD i) { return m_Text.At(i); });
  return TRUE;
}

DWORD CPageScanner::PositionAt(UINT i) const {
  const DWORD p = LinkPositions[i];
  return m_ShiftFrom != None && i >= m_ShiftFrom ? static_cast<DWORD>(static_cast<int64_t>(p) + m_ShiftBy)
                                                 : p;
}

void CPageScanner::SettlePositions() {
  if (m_ShiftFrom == None) return;
  for (UINT i = m_ShiftFrom; i < LinkPositions.GetSize(); ++i) LinkPositions[i] = PositionAt(i);
  m_ShiftFrom = None;
  m_ShiftBy = 0;
}

void CPageScanner::ProcessLinks(BOOL map) {
  if (LinkPositions.IsEmpty()) return;  // most tags
  // The map flag goes with the last link that is still recorded.
  int last = -1;
  for (UINT i = 0; i < LinkKinds.GetSize(); ++i)
    if (LinkKinds[i] != LinkKind::None) last = static_cast<int>(i);
  // Edits while a link is processed move the later positions.
  struct Done {
    CPageScanner& s;
    ~Done() {
      s.m_Processing = None;
      s.m_ShiftFrom = None;
      s.m_ShiftBy = 0;
    }
  } done{*this};
  for (UINT i = 0; i < LinkPositions.GetSize(); ++i) {
    if (LinkKinds[i] == LinkKind::None) continue;
    m_Processing = i;
    ProcessLink(PositionAt(i), LinkKinds[i], map && static_cast<int>(i) == last);
  }
  LinkPositions.RemoveAll();
  LinkKinds.RemoveAll();
}

LinkKind ScriptLinkKind(const char* value) {
  const char* start = value;
  for (const char* p = value; *p; ++p)
    if (*p == '/' || *p == '\\') start = p + 1;
  const char* dot = std::strrchr(start, '.');
  if (dot == nullptr) return LinkKind::ScriptString;
  // The extension compared in place, ASCII letters folded.
  const char* ext = dot + 1;
  static const char* const kFileTypes[] = {"gif", "jpg", "jpe", "jpeg", "png", "swf", "css", "js"};
  for (const char* t : kFileTypes) {
    size_t i = 0;
    while (t[i] && Lower(ext[i]) == t[i]) ++i;
    if (!t[i] && !ext[i]) return LinkKind::ScriptFile;
  }
  return LinkKind::ScriptString;
}

// ---- threads

namespace {

// What a scan's WM_SCAN_DONE carries: the scanner, deleted when the message
// lets it go, and the work of the scan's loop kept live until then.
struct CScanEnd {
  std::shared_ptr<const void> Live;  // let go after the scanner
  std::unique_ptr<CPageScanner> Scanner;
};

// The end of the scan, queued and not waited for: the UI thread wakes nobody
// for it and this thread is free at once. The scanner goes once the end has
// been handled, or dropped by a closed target (then perhaps here and now).
void QueueScanEnd(CPageScanner* scanner) {
  std::shared_ptr<CScanEnd> end;
  try {
    end = std::make_shared<CScanEnd>();
    end->Live = CMessageLoop::KeepWorkLive();
  } catch (const std::bad_alloc&) {
    SendMessage(scanner->Notify.GetWindow(), CScanDoneMsg{scanner});
    delete scanner;
    return;
  }
  scanner->ReleaseScanState();
  end->Scanner.reset(scanner);
  const CTargetRef target = scanner->Notify.GetWindow();
  const auto [wParam, lParam] = CScanDoneMsg{scanner}.Pack();
  SendMessageTimeout(target, CScanDoneMsg::Id, wParam, lParam, 0, nullptr, std::move(end));
}

}  // namespace

BOOL CPageScanner::ReadSavedCopy() {
  try {
    if (Text.LoadFile(ReadPath.GetText()) && !Text.IsEmpty()) {
      PickContentMode();
      m_EditInPlace = true;
      return TRUE;
    }
  } catch (...) {
  }
  // Nothing to scan, and nothing to save over the copy.
  Text.RemoveAll();
  ReadFailed = 1;
  SaveWhenDone = 0;
  return FALSE;
}

UINT PageScanThreadProc(CPageScanner* scanner) {
  if (scanner == nullptr) return 0;
  if (!scanner->ReadPath.IsEmpty()) scanner->ReadSavedCopy();
  if (!scanner->SaveWhenDone) {
    scanner->Rewrite = 0;
    scanner->UseMarkers = 0;
  }
  try {
    scanner->Scan();
    scanner->ScanFinished = 1;
  } catch (...) {
    // Out of memory: the page goes back as it came, and the end is still
    // reported so that the document's count of pending scans comes down.
  }
  if (scanner->Notify.IsWindow()) {
    QueueScanEnd(scanner);
    return 1;
  }
  delete scanner;
  return 1;
}

BOOL StartScanThread(CPageScanner* scanner, CThreadStarter& starter) {
  if (scanner == nullptr) return FALSE;
  return starter.Start([scanner] { PageScanThreadProc(scanner); });
}

BOOL StartPageScanThread(CByteString& text, const CNotifyTarget& notify, const CUrlParts& base, LONG entry,
                         const CScanOptions& options, const char* contentType, CThreadStarter& starter) {
  auto* scanner = new CPageScanner(text, notify, base, entry, options, contentType);
  BOOL started = FALSE;
  try {
    started = StartScanThread(scanner, starter);
  } catch (...) {
    text = std::move(scanner->Text);
    delete scanner;
    throw;
  }
  if (!started) {
    text = std::move(scanner->Text);
    delete scanner;
  }
  return started;
}
