#include "engine/queues.h"

#include <cstdint>

#include "engine/decision.h"
#include "engine/signatures.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/wildcard.h"
#include "model/zeldoc.h"
#include "scanning/localname.h"

namespace {

constexpr const char* kScriptType = "application/x-javascript";

CUrlEntry* EntryOf(CUrlDatabase& db, LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= db.UrlTable.GetSize()) return nullptr;
  return db.UrlTable.GetAt(static_cast<UINT>(entry));
}

// Puts back a status kept aside; the robots mark follows it.
void RestoreStatus(CUrlEntry& e, WORD status) {
  e.Status = status;
  if (status != Reason::RobotsExcluded) e.ClearFlag(UrlFlag::RobotsExcluded);
}

}  // namespace

WORD SetUrlStatus(CUrlEntry& e, WORD code) {
  if (code == e.Status) return code;
  // The keyword reasons are given to pages that were retrieved (and so hold
  // a 2xx status) once their text is known.
  BOOL store = code == Reason::ExploredOnly || code == Reason::NoKeywords ||
               code == Reason::LinkedFromNoKeywords || e.Status == 0 || e.Status >= 300;
  if (store) RestoreStatus(e, code);
  if (e.Status == Reason::RobotsExcluded) e.SetFlag(UrlFlag::RobotsExcluded);
  return code;
}

void GuessJobMimeType(CFetchJob& job, const CUrlEntry& entry) {
  if (entry.IsScript()) {
    job.ContentType = kScriptType;
    return;
  }
  if (const char* type = GetSignatureType(job.Body)) job.ContentType = type;
}

BOOL CZelDoc::EvaluateUrl(LONG entry, BOOL updateOnly) {
  CUrlEntry* e = EntryOf(Database, entry);
  if (!e || !e->HasStatus()) return FALSE;
  if (e->HasFlag(UrlFlag::Queued)) return TRUE;
  if (!e->IsEnabled()) return FALSE;
  if (Properties.ReevaluateAnswered && e->HasResponse()) {
    // A rule that refuses the address prevents the update without
    // replacing the answer the entry holds.
    WORD kept = e->Status;
    e->Status = 0;
    SetUrlStatus(*e, e->GetRetrievalReason(Properties, TRUE));
    if (e->Status == 0) RestoreStatus(*e, kept);
    if (ShouldQueue(entry, updateOnly)) QueueUrl(entry, FALSE);
    RestoreStatus(*e, kept);
  } else {
    SetUrlStatus(*e, e->GetRetrievalReason(Properties, FALSE));
    if (ShouldQueue(entry, updateOnly)) QueueUrl(entry, FALSE);
  }
  return e->HasFlag(UrlFlag::Queued) ? TRUE : FALSE;
}

BOOL CZelDoc::ShouldQueue(LONG entry, BOOL updateOnly) {
  CUrlEntry* e = EntryOf(Database, entry);
  if (!e || Aborting || Stopping) return FALSE;
  const WORD s = e->Status;
  if (s == Reason::ExcludedName) return FALSE;
  if (s == Reason::ExcludedAddress ||
      (s > 599 && s != Reason::HtmlNotListed && s != Reason::ExploredOnly && !e->IsRoot()))
    return FALSE;
  if (e->HasFlag(UrlFlag::Queued) || e->HasFlag(UrlFlag::Deleted) || !e->IsEnabled()) return FALSE;
  // Retrieved or checked since this run started (0 is never). Stamps are
  // whole seconds: one in the second the run started may be the previous
  // run's, ended in that second, and it counts only when this run answered
  // the entry (every answer stamped in a run is recorded for it first).
  const LONG retrieved = e->Retrieved.GetTime();
  const LONG started = Properties.LastRunTime.GetTime();
  if (retrieved != 0 && (retrieved > started || (retrieved == started && GetSessionStatus(entry) != 0)))
    return FALSE;
  if (e->HasResponse()) {
    BOOL error = e->IsError();
    if (error && Properties.UpdateMode == 0 && !e->IsRoot()) return FALSE;
    if (!error && Properties.UpdateMode == 1) return FALSE;
    if (e->MimeNo == 1 && !Properties.UpdatePages) return FALSE;
    if (e->IsServerMap() && !Properties.UpdateServerMaps) return FALSE;
    if (e->IsPagePart() && !e->IsServerMap() && !Properties.UpdateEmbedded) return FALSE;
    if (!e->IsPagePart() && e->MimeNo > 1 && !Properties.UpdateOther) return FALSE;
  } else if (updateOnly) {
    return FALSE;
  }
  if (!e->IsPagePart()) {
    DWORD minimum = 0, maximum = 0;
    if (CheckSizeLimits(entry, minimum, maximum) != 0) e->SetFlag(UrlFlag::SizeRefused);
  }
  if (Properties.NamesOnly) e->SetFlag(UrlFlag::NamesOnly);
  return TRUE;
}

void CZelDoc::QueueUrl(LONG entry, BOOL atEnd) {
  CUrlEntry* e = EntryOf(Database, entry);
  if (!e || !e->HasStatus() || e->HasFlag(UrlFlag::Queued)) return;
  if (Aborting || Stopping) return;
  e->SetFlag(UrlFlag::Queued);
  AssignLocalNameVariant(entry);
  BOOL main = !e->HasResponse() || (Running && UpdateQueue.IsEmpty());
  auto& queue = main ? MainQueue : UpdateQueue;
  // Files soon after the page that links them, pages in the order found.
  BOOL takenNext = (e->IsNotHtmlPage() && !e->IsServerMap()) || atEnd || g_DepthFirst;
  DWORD number = static_cast<DWORD>(entry);
  if (takenNext)
    queue.Append(number);
  else
    queue.InsertAt(number, 0);
}

WORD CZelDoc::CheckSizeLimits(LONG entry, DWORD& minimum, DWORD& maximum) {
  minimum = 0;
  maximum = 0;
  CUrlEntry* e = EntryOf(Database, entry);
  if (!e || !e->HasStatus()) return 0;
  const std::uint64_t size = e->Size;
  if (Properties.RetrievalMode == 1) {
    const char* name = e->GetFileName();
    for (const CPatternItem& item : FileTypePatterns) {
      if (!item.MatchName(name)) continue;
      minimum = item.MinSize;
      maximum = item.MaxSize;
      if (size != 0 && size < minimum) return Reason::TooSmall;
      if (maximum != 0 && maximum < size) return Reason::TooLarge;
      return 0;
    }
    return Reason::FileType;
  }
  // Kilobytes times 1024 in 64 bits: a limit of 4 GiB or more neither wraps
  // nor turns into "no limit".
  const std::uint64_t limit = std::uint64_t{Properties.SizeLimitKB} * 1024u;
  maximum = limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(limit);
  if (size != 0 && limit != 0 && size >= limit) return Reason::TooLarge;
  return 0;
}

LONG CZelDoc::AssignLocalNameVariant(LONG entry) {
  CUrlEntry* e = EntryOf(Database, entry);
  return e ? ::AssignLocalNameVariant(*e) : 0;
}

WORD CZelDoc::SetUrlMimeType(LONG entry, const char* contentType, const CByteString* body) {
  CUrlEntry* e = EntryOf(Database, entry);
  if (!e || !e->HasStatus()) return 0;
  const char* type = contentType ? contentType : "";
  if (body && !body->IsEmpty()) {
    if (e->IsScript())
      type = kScriptType;
    else if (const char* signature = GetSignatureType(*body))
      type = signature;
  }
  // MIME numbers are 16-bit in the entry: a type that would need a larger
  // number is not recorded (and not added to the pool).
  int number = Database.MimePool.Find(type);
  if (number < 0) {
    if (Database.MimePool.GetSize() > 0xFFFF) return 0;
    number = Database.MimePool.Add(type);
  }
  if (number < 0 || number > 0xFFFF || static_cast<UINT>(number) >= Database.MimePool.GetSize()) return 0;
  e->MimeNo = static_cast<WORD>(number);
  return e->MimeNo;
}
