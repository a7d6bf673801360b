// CZelDoc::OnFetchJobDone and what it alone uses.
#include "engine/jobdone.h"

#include <cstdint>
#include <memory>

#include "engine/decision.h"
#include "engine/foundlinks.h"
#include "engine/queues.h"
#include "engine/robots.h"
#include "engine/runhost.h"
#include "engine/runrules.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"
#include "platform/codepage.h"
#include "scanning/foundlink.h"
#include "scanning/foundlinkintake.h"
#include "scanning/imagemap.h"
#include "scanning/javaclass.h"
#include "scanning/pagescanner.h"

namespace {

constexpr const char* kCharsetDelimiters = "'\";> \t\f\r\n";
constexpr const char* kCharsetKey = "charset=";
constexpr UINT kCharsetKeyLength = 8;

// The statistics of the properties are 32-bit fields of the project file:
// they stop at their largest value instead of wrapping.
void AddSaturating(DWORD& counter, std::uint64_t amount) {
  std::uint64_t sum = std::uint64_t{counter} + amount;
  counter = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(sum);
}

BOOL IsRedirectStatus(WORD status) { return UrlStatus::IsRedirect(status) ? TRUE : FALSE; }

// Where the value of a "charset=" found at `key` lies: after one opening
// quote or apostrophe, up to the first delimiter.
void FindCharsetValue(const CByteString& text, int key, UINT& begin, UINT& end) {
  begin = static_cast<UINT>(key) + kCharsetKeyLength;
  if (begin < text.GetSize() && (text[begin] == '"' || text[begin] == '\'')) ++begin;
  int stop = text.FindOneOf(kCharsetDelimiters, begin);
  end = stop < 0 ? text.GetSize() : static_cast<UINT>(stop);
}

CByteString CharsetValueAt(const CByteString& text, int key) {
  UINT begin = 0, end = 0;
  FindCharsetValue(text, key, begin, end);
  return text.Mid(begin, end - begin);
}

void TakeCharset(CPageCharset& charset, CByteString name) {
  charset.Name = std::move(name);
  charset.Utf8 = charset.Name.EqualsNoCase("utf-8");
}

void WriteCharsetTag(CByteString& body, const CByteString& name) {
  int key = body.FindNoCase(kCharsetKey);
  if (key >= 0) {
    UINT begin = 0, end = 0;
    FindCharsetValue(body, key, begin, end);
    body.ReplaceAt(name.c_str(), end - begin, begin);
    return;
  }
  if (name.EqualsNoCase("iso-8859-1")) return;
  CByteString meta = "<meta http-equiv=Content-Type content='text/html; charset=";
  meta += name;
  meta += "'>";
  int head = body.FindNoCase("<head>");
  if (head < 0) {
    CByteString front = "<html><head>";
    front += meta;
    front += "</head>\r\n";
    body.Prepend(front);
  } else {
    meta += "\r\n";
    body.InsertString(meta, static_cast<UINT>(head) + 6);
  }
}

BOOL StartsWithBytes(const CByteString& text, const char* bytes, UINT n) {
  if (text.GetSize() < n) return FALSE;
  for (UINT i = 0; i < n; ++i)
    if (text[i] != bytes[i]) return FALSE;
  return TRUE;
}

CUrlEntry* EntryAt(CZelDoc& doc, LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= doc.Database.UrlTable.GetSize()) return nullptr;
  return doc.Database.UrlTable.GetAt(static_cast<UINT>(entry));
}

// ---- the first answers of the run

void RecordFirstAnswers(CZelDoc& doc, const CFetchJob& job) {
  const BOOL entryRequest = job.RequestId >= 0;
  const BOOL redirect = IsRedirectStatus(job.Status);
  if (entryRequest && doc.FirstResponseText.IsEmpty()) {
    doc.FirstResponseStatus = job.Status;
    doc.FirstResponseText = GetFirstResponseText(job.HeaderBlock, job.Body);
  }
  if (doc.FirstStatus == 0) doc.FirstStatus = job.Status;
  if (doc.FirstServer.IsEmpty()) doc.FirstServer = job.Url.Host;
  if (redirect && doc.FirstRedirectTarget.IsEmpty())
    doc.FirstRedirectTarget = job.HeaderBlock.GetField("location:");
  if (entryRequest && !redirect && doc.FirstPlainResponseText.IsEmpty())
    doc.FirstPlainResponseText = GetFirstResponseText(job.HeaderBlock, job.Body);
}

// ---- connectivity probes

BOOL SendConnectivityProbe(LONG requestId) {
  CFetchManager* manager = g_FetchManager;
  if (!manager) return FALSE;
  CRunHost& host = GetRunHost();
  CFetchRequest request;
  CByteString address = host.GetProbeAddress(requestId == REQ_PROBE_FIRST ? 0 : 1);
  request.Url = CUrlParts(address.c_str(), g_DefaultUrl);
  if (request.Url.Host.IsEmpty()) return FALSE;
  request.NotifyWindow = host.GetMainFrame();
  request.Slot = -1;
  request.RequestId = requestId;
  return manager->GetFile(request);
}

// After a connection failure while no request has got through: the next
// probe goes out. When none is left, or none can be started, the run
// cannot connect and is aborted; FALSE then.
BOOL SendNextProbe(CZelDoc& doc, LONG failedRequestId) {
  LONG next = failedRequestId == REQ_PROBE_SECOND  ? 0
              : failedRequestId == REQ_PROBE_FIRST ? REQ_PROBE_SECOND
                                                   : REQ_PROBE_FIRST;
  for (; next != 0; next = next == REQ_PROBE_FIRST ? REQ_PROBE_SECOND : 0)
    if (SendConnectivityProbe(next)) return TRUE;
  if (!doc.LimitAbortPosted) {
    doc.LimitAbortPosted = 1;
    doc.PostRunCommand(ID_PROJECT_ABORT);
  }
  return FALSE;
}

// ---- image-map probe answers

void TakeMapProbeAnswer(CZelDoc& doc, CFetchJob& job, LONG map) {
  CUrlEntry& e = *EntryAt(doc, map);
  const CUrlEntry* page = e.GetParent();
  const CByteString pageUrl = page->GetUrl();
  CByteString* cell = nullptr;
  if (job.MapProbeX >= 0 && static_cast<UINT>(job.MapProbeX) < doc.ProbeGrid.GetSize()) {
    CVector<CByteString>& column = doc.ProbeGrid[static_cast<UINT>(job.MapProbeX)];
    if (job.MapProbeY >= 0 && static_cast<UINT>(job.MapProbeY) < column.GetSize())
      cell = &column[static_cast<UINT>(job.MapProbeY)];
  }
  const CByteString target = job.IsRedirect() ? job.RedirectUrl.GetUrl() : CByteString();
  if (job.IsRedirect() && !target.Equals(pageUrl.c_str())) {
    if (cell) *cell = target;
  } else if (job.Status == FetchStatus::AboveMaximum && job.ContentLength != page->Size) {
    // The server answered this point with a page of its own.
    if (cell) *cell = job.Url.GetUrl();
  } else if (cell) {
    cell->RemoveAll();
  }
  if (--doc.ProbesLeft == 0) doc.FinishMapProbes(map);
}

// ---- the job's own results

// The job's result replaced by its reason; FALSE when processing ends here
// (a retry queued for a redirect to itself that set a cookie).
BOOL MapFetchResult(CZelDoc& doc, CFetchJob& job, LONG entry, BOOL& failed) {
  CUrlEntry* e = EntryAt(doc, entry);
  const DWORD announced = job.ContentLength;
  const DWORD sizeSeen = announced != 0 ? announced : job.Received.load();
  switch (job.Status) {
    case FetchStatus::TooBig:
    case FetchStatus::AboveMaximum:
      e->Size = sizeSeen;
      job.Status = Reason::TooLarge;
      break;
    case FetchStatus::BelowMinimum:
      e->Size = sizeSeen;
      job.Status = Reason::TooSmall;
      break;
    case FetchStatus::NotAPage:
      job.Status = e->HasFlag(UrlFlag::NamesOnly) ? 200 : Reason::FileType;
      break;
    case FetchStatus::Reserved:
      job.Status = Reason::Duplicate;
      break;
    case FetchStatus::Aborted:
    case FetchStatus::ReceiveError:
    case FetchStatus::TimedOut:
    case FetchStatus::ConnectFailed:
    case FetchStatus::EmptyReply:
      job.Status = Reason::NoConnection;
      failed = TRUE;
      break;
    case FetchStatus::TooOld:
      job.Status = 725;
      break;
    case FetchStatus::TooNew:
      job.Status = 726;
      break;
    case FetchStatus::RedirectWithoutTarget:
      job.Status = Reason::BadRedirect;
      break;
    case FetchStatus::RedirectToItself: {
      // A site that redirects to the same address while setting a cookie is
      // asked again with the cookie.
      const int retries = e->GetRetryCount();
      if (doc.ParseSetCookies(job) > 0) {
        e->SetRetryCount(retries + 1);
        if (static_cast<DWORD>(retries) < doc.Properties.BusyRetries) {
          doc.QueueUrl(entry, TRUE);
          return FALSE;
        }
      }
      job.Status = Reason::BadRedirect;
      break;
    }
    case FetchStatus::NoTlsSession:
      failed = TRUE;
      break;
    case FetchStatus::TlsFailure:
      job.Status = Reason::SecurityFailed;
      failed = TRUE;
      break;
    default:
      if (job.Status > FetchStatus::TlsFailure) failed = TRUE;
      break;
  }
  return TRUE;
}

BOOL ShouldRetry(const CZelDoc& doc, const CFetchJob& job, int retries) {
  const DWORD r = static_cast<DWORD>(retries);
  const DWORD announced = job.ContentLength;
  if (job.IsStorableStatus() && announced != 0 && job.Received < announced &&
      r < doc.Properties.ReceiveRetries)
    return TRUE;
  if ((job.Status == 503 || job.Status == 408) && r < doc.Properties.BusyRetries) return TRUE;
  return (job.Status == FetchStatus::EmptyReply || job.Status == FetchStatus::ReceiveError) &&
         r < doc.Properties.ReceiveRetries;
}

// A reason found once the text is known: stored and recorded for the run.
void GiveReason(CZelDoc& doc, CFetchJob& job, LONG entry, WORD reason) {
  job.Status = reason;
  SetUrlStatus(*EntryAt(doc, entry), reason);
  doc.SetSessionStatus(entry, reason);
}

// ---- page scans

// Hands the page to a scanner on its own thread. When no thread can be
// started the page is saved as it is and the scan is not counted.
void StartPageScan(CZelDoc& doc, CFetchJob& job, LONG entry, BOOL isPage) {
  const BOOL storable = job.IsStorableStatus();
  const BOOL save = storable && !doc.Properties.NamesOnly;
  job.LoadSpillFile();
  CPageCharset charset = RepairPageCharset(job.Body, job.HeaderBlock, isPage, !doc.Properties.NoCharsetTags);

  CRunHost& host = GetRunHost();
  CNotifyTarget notify;
  notify.Set(WM_SCAN_LINK, host.GetMainFrame());
  const CUrlEntry& e = *EntryAt(doc, entry);
  auto scanner =
      std::make_unique<CPageScanner>(job.Body, notify, e.GetUrlParts(), entry,
                                     CScanOptions{.Rewrite = doc.Properties.LocalizeLinks && storable,
                                                  .SaveWhenDone = save,
                                                  .ScanScripts = !doc.Properties.NoScripts},
                                     e.GetMimeType());
  scanner->Utf8Page = charset.Utf8 ? 1 : 0;

  // Until the scan has saved it, the project does not record the page as
  // retrieved.
  if (save) doc.NoteFileUnsaved(entry);
  ++doc.PendingScans;
  BeginFreshPageScan(doc, scanner.get());
  // Without a window nobody would take the scan's end: no thread then.
  CThreadStarter* starter = host.GetScanStarter();
  if (notify.IsSet() && starter && StartScanThread(scanner.get(), *starter)) {
    scanner.release();  // the thread owns it now
    return;
  }
  --doc.PendingScans;
  EndFreshPageScan(doc, scanner.get());
  if (save) doc.SaveRetrievedFile(scanner->Text, entry, FALSE, nullptr);
}

}  // namespace

// ---- helpers of the header

CPageCharset RepairPageCharset(CByteString& body, const CByteString& headerBlock, BOOL isPage,
                               BOOL writeTag) {
  CPageCharset charset;
  if (StartsWithBytes(body, "\xFF\xFE", 2)) {
    body.RemoveAt(0, 2);
    // The ANSI code page is UTF-8 on this system, so the text now is.
    if (body.WideToCodePage(CP_ACP)) TakeCharset(charset, "utf-8");
  } else if (StartsWithBytes(body, "\xEF\xBB\xBF", 3)) {
    body.RemoveAt(0, 3);
    TakeCharset(charset, "utf-8");
  } else if (int key = headerBlock.FindNoCase(kCharsetKey); key >= 0) {
    TakeCharset(charset, CharsetValueAt(headerBlock, key));
  }
  if (isPage && writeTag && !charset.Name.IsEmpty()) WriteCharsetTag(body, charset.Name);
  if (isPage && charset.Name.IsEmpty()) {
    if (int key = body.FindNoCase(kCharsetKey); key >= 0) TakeCharset(charset, CharsetValueAt(body, key));
  }
  body.Terminate();
  return charset;
}

CByteString GetFirstResponseText(const CByteString& headerBlock, const CByteString& body) {
  CByteString text;
  if (!headerBlock.IsEmpty()) {
    text = headerBlock;
  } else {
    int blank = body.Find("\r\n\r\n");
    text = blank < 0 ? body : body.Mid(0, static_cast<UINT>(blank));
  }
  int nul = text.FindChar('\0');
  if (nul >= 0) text.Truncate(static_cast<UINT>(nul));
  if (text.GetSize() > kFirstResponseLimit) text.Truncate(kFirstResponseLimit);
  text.TrimRight("\r\n");
  return text;
}

// ---- members

void CZelDoc::SetSessionStatus(LONG entry, WORD status) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  const UINT index = static_cast<UINT>(entry);
  if (index >= SessionStatus.GetSize()) {
    UINT old = SessionStatus.GetSize();
    SessionStatus.SetSize(index + 1);
    for (UINT i = old; i < index; ++i) SessionStatus[i] = 0;
  }
  SessionStatus[index] = status;
}

namespace {

// The links of classes and converted maps go to the document's intake.
class CDocumentLinkIntake : public CFoundLinkIntake {
 public:
  explicit CDocumentLinkIntake(CZelDoc& doc) : m_Doc(doc) {}
  BOOL ProcessFoundLink(CFoundLink& link, LONG page) override { return m_Doc.ProcessFoundLink(link, page); }

 private:
  CZelDoc& m_Doc;
};

}  // namespace

void CZelDoc::ScanJavaClass(const CByteString& data, LONG entry) {
  const CUrlEntry* e = EntryAt(*this, entry);
  if (!e) return;
  // Copied first: the reports add entries, which may move the table.
  CJavaClassEntry found;
  found.Address = CUrlParts(e->Scheme, e->Port, e->GetHost(), e->GetPath(), e->GetFileName());
  found.FileName = e->GetFileName();
  const CUrlEntry* parent = EntryAt(*this, e->Parent);
  if (parent && parent->IsHtml()) found.ParentPage = e->Parent;
  CDocumentLinkIntake intake(*this);
  ::ScanJavaClass(reinterpret_cast<const BYTE*>(data.PtrAt(0)), data.GetSize(), found, intake);
}

void CZelDoc::BuildClientImageMap(LONG map) {
  const CUrlEntry* e = EntryAt(*this, map);
  if (!e || !e->IsServerMap()) return;
  const CUrlEntry* page = e->GetParent();
  if (page == e || !page->IsHtml()) return;
  const LONG pageEntry = e->Parent;
  const CUrlParts pageAddress = page->GetUrlParts();
  LONG target = e->Target;
  CDocumentLinkIntake intake(*this);
  ::BuildClientImageMap(ProbeGrid, Properties.MapProbeStep, pageAddress, pageEntry, target,
                        Database.TextStore, intake);
  EntryAt(*this, map)->Target = target;
}

void CZelDoc::FinishMapProbes(LONG map) {
  if (!EntryAt(*this, map)) return;
  BuildClientImageMap(map);
  CUrlEntry& e = *EntryAt(*this, map);
  e.Status = 200;
  e.ClearFlag(UrlFlag::Queued);
  UpdateLinkForm(map, e.GetCachedLinkForm());
}

BOOL CZelDoc::OnFetchJobDone(CFetchJob* pJob) {
  if (!pJob) return FALSE;
  CFetchJob& job = *pJob;
  CNoticeDeferral deferral;

  // Why a server could not be reached or failed the TLS check: the report
  // at the end of the run keeps its own words, the log names the address.
  if (!job.FailureReason.IsEmpty()) {
    CUrlParts address(job.Url);
    address.StripUserInfo();
    CByteString line = address.GetUrl();
    line += ": ";
    line += job.FailureReason;
    LogRunLine(line);
  }

  // Counters, 64-bit for the run; a local file is not network traffic.
  const std::uint64_t bytes = std::uint64_t{job.HeaderBlock.GetSize()} + job.Received.load();
  RunBytesReceived += bytes;
  if (job.Url.GetScheme() != UrlScheme::LocalDrive) AddSaturating(Properties.BytesReceived, bytes);

  RecordFirstAnswers(*this, job);

  // Connectivity probes: a connection failure while no request has got
  // through asks two well-known sites whether the Internet can be reached.
  BOOL probing = FALSE;
  CFetchManager* manager = g_FetchManager;
  if (!Aborting && !Stopping && AwaitingFirstRequest && manager && !manager->RequestStarted.load() &&
      job.Status == FetchStatus::ConnectFailed) {
    if (job.RequestId == REQ_PROBE_FIRST || job.RequestId == REQ_PROBE_SECOND) {
      SendNextProbe(*this, job.RequestId);
      return TRUE;
    }
    if (job.RequestId >= 0 || job.RequestId == REQ_ROBOTS_TXT) {
      probing = TRUE;
      SendNextProbe(*this, job.RequestId);
    }
  }
  if (job.RequestId == REQ_PROBE_FIRST || job.RequestId == REQ_PROBE_SECOND) return TRUE;
  // While a probe is out (or the probes gave up) the run still waits for its
  // first request: the end of the run tells the user it cannot connect.
  if (!probing) AwaitingFirstRequest = 0;

  if (job.RequestId == REQ_ROBOTS_TXT) return ProcessRobotsReply(job);
  const LONG id = job.RequestId;
  if (!EntryAt(*this, id)) return FALSE;

  // Answers of the probes of a server-side image map.
  if (EntryAt(*this, id)->IsServerMap() && Properties.ExploreServerMaps) {
    if (!job.Url.File.HasChar('?')) {
      // The answer of a request sent before a link showed the address to be
      // a map: nothing queues the map again unless it is judged anew now.
      if (ProbesLeft <= 0 || ProbeMap != id) {
        EntryAt(*this, id)->ClearFlag(UrlFlag::Queued);
        EvaluateUrl(id, UpdateOnly);
      }
      return TRUE;
    }
    if (ProbesLeft <= 0) return TRUE;
    TakeMapProbeAnswer(*this, job, id);
    return TRUE;
  }

  EntryAt(*this, id)->ClearFlag(UrlFlag::Queued);

  const int retries = EntryAt(*this, id)->GetRetryCount();
  if (ShouldRetry(*this, job, retries)) {
    EntryAt(*this, id)->SetRetryCount(retries + 1);
    QueueUrl(id, TRUE);
    return TRUE;
  }

  BOOL failed = FALSE;
  if (!MapFetchResult(*this, job, id, failed)) return TRUE;

  SetSessionStatus(id, job.Status);
  GuessJobMimeType(job, *EntryAt(*this, id));

  if (job.Status != Reason::NoConnection && job.Status != Reason::SecurityFailed) {
    CUrlEntry& e = *EntryAt(*this, id);
    ++RunRequested;
    if (job.ContentLength != 0) e.Size = job.ContentLength;
    e.Retrieved = job.RequestTime;
    if (job.Date.GetTime() != 0) e.Modified = job.Date;
  }

  const int oldForm = EntryAt(*this, id)->GetCachedLinkForm();
  if (job.IsNotModified()) failed = TRUE;
  if (!failed) SetUrlStatus(*EntryAt(*this, id), job.Status);

  ParseSetCookies(job);

  // A redirect target is a link of the page that linked the redirect.
  if (job.IsRedirect() && job.RedirectUrl.GetScheme() != UrlScheme::Unknown) {
    const CUrlEntry& e = *EntryAt(*this, id);
    CFoundLink link(job.RedirectUrl, e.LinkKind, 0);
    ProcessFoundLink(link, e.Parent);
    CUrlEntry& after = *EntryAt(*this, id);
    LONG target = Database.FindUrl(link.Url);
    after.Target = target >= 0 && target != id ? target : -1;
    after.Status = job.Status;
    after.MimeNo = 0;
  }

  // What the text is: a page to scan, or a file of a page without the keywords.
  BOOL scan = FALSE, keep = TRUE;
  const BOOL isPage = job.IsScannablePage();
  const BOOL hasKeywords = KeywordPatterns.IsEmpty() ? FALSE : TRUE;
  if (job.IsStorableStatus() || job.Status > 600) {
    CUrlEntry& e = *EntryAt(*this, id);
    if (isPage) {
      e.Size = job.Received;
      e.MimeNo = 1;
      AddToPageTree(id, FALSE);
      if (!e.HasFlag(UrlFlag::Forced) && hasKeywords) {
        if (ContainsKeyword(job.Body)) {
          e.ClearFlag(UrlFlag::NoKeywords);
        } else {
          e.SetFlag(UrlFlag::NoKeywords);
          GiveReason(*this, job, id, Reason::NoKeywords);
        }
      }
      if (e.HasFlag(UrlFlag::SizeRefused | UrlFlag::NamesOnly) && !Properties.AlwaysSaveHtml &&
          !e.HasFlag(UrlFlag::Forced))
        GiveReason(*this, job, id, Reason::ExploredOnly);
      AddSaturating(Properties.PagesRead, 1);
      scan = TRUE;
    } else if (hasKeywords && e.GetParent()->HasFlag(UrlFlag::NoKeywords) && e.GetParent() != &e) {
      GiveReason(*this, job, id, Reason::LinkedFromNoKeywords);
      keep = FALSE;
    }
  }
  CUrlEntry& e = *EntryAt(*this, id);
  if (e.IsPagePart()) scan = FALSE;
  if (e.HasFlag(UrlFlag::NamesOnly) && !failed) {
    e.Retrieved = CTimeStamp();
    e.Modified = CTimeStamp();
  }
  if (!isPage && !job.ContentType.IsEmpty() && e.ChildCount == 0) {
    if (e.MimeNo == 1) RemoveFromPageTree(id);
    SetUrlMimeType(id, job.ContentType.c_str(), &job.Body);
  }
  if (EntryAt(*this, id)->IsRelinkable()) scan = TRUE;

  const BOOL storable = job.IsStorableStatus();
  if (storable) {
    CUrlEntry& s = *EntryAt(*this, id);
    s.Size = job.Received;
    DWORD minimum = 0, maximum = 0;
    if (job.Received != 0 && CheckSizeLimits(id, minimum, maximum) != Reason::FileType)
      AddToFileList(id);
    else if (Properties.AlwaysSaveHtml && EntryAt(*this, id)->MimeNo == 1)
      AddToFileList(id);
    ++RunReceived;
    AddSaturating(Properties.FilesRetrieved, 1);
    GetRunHost().CountRetrievedFile();
  }

  if (scan) {
    StartPageScan(*this, job, id, isPage);
  } else if (storable) {
    // A class is scanned before its body, when spilled, is moved into place.
    if (EntryAt(*this, id)->IsJavaClass() && Properties.RetrieveJava) {
      if (job.SpillFile.IsEmpty()) {
        ScanJavaClass(job.Body, id);
      } else {
        CByteString spilled;
        if (spilled.LoadFile(job.SpillFile.c_str())) ScanJavaClass(spilled, id);
      }
    }
    DWORD minimum = 0, maximum = 0;
    const CUrlEntry& s = *EntryAt(*this, id);
    if (!s.HasFlag(UrlFlag::NamesOnly) && job.Received != 0 && keep &&
        !(job.NoHeader && CheckSizeLimits(id, minimum, maximum) == Reason::FileType))
      SaveRetrievedFile(job.Body, id, FALSE, job.SpillFile.IsEmpty() ? nullptr : job.SpillFile.c_str());
  }

  EntryAt(*this, id)->ClearFlag(UrlFlag::Deleted | UrlFlag::NamesOnly | UrlFlag::KeepDateCheck |
                                UrlFlag::Forced | UrlFlag::SizeRefused);
  UpdateLinkForm(id, oldForm);
  return TRUE;
}
