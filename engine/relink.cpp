// Relinking saved pages: one page in the background or at once, the relink
// queue, the end-of-run pass and Relink all files.
#include "engine/relink.h"

#include <algorithm>
#include <memory>

#include "engine/endrun.h"
#include "engine/foundlinks.h"
#include "engine/runhost.h"
#include "engine/savefile.h"
#include "engine/settledcopies.h"
#include "engine/workerdispatch.h"
#include "foundation/progress.h"
#include "model/zeldoc.h"
#include "platform/messages.h"
#include "scanning/foundlink.h"
#include "scanning/localpath.h"
#include "scanning/pagescanner.h"

namespace {

// Keeps UpdateHtmlLinks from running inside itself: it pumps while it waits
// and while its progress box is polled.
BYTE g_UpdateInProgress = 0;

// The reports of an inline relink go straight to the document's found-link
// handler, the one the main frame hands them to: the scan runs on this
// thread, and the relink needs no window.
LRESULT ReportRelinkedLink(WPARAM wParam, LPARAM lParam) {
  return g_pDoc ? DispatchWorkerMessage(*g_pDoc, WM_SCAN_LINK, wParam, lParam) : 0;
}

// The path of the entry's saved copy, its pending write done; FALSE when the
// entry has no saved file or its path fails the confinement check.
BOOL SavedCopyPath(CZelDoc& doc, UINT entry, CByteString& path) {
  CUrlEntry& e = doc.Database.UrlTable[entry];
  if (!e.HasLocalFile()) return FALSE;
  const CByteString folder = doc.GetProjectFolder();
  e.GetLocalPath(path);
  if (path.IsEmpty() || !IsLocalFilePath(path.GetText(), folder.GetText())) return FALSE;
  FinishPendingSave(doc, static_cast<LONG>(entry));
  return TRUE;
}

// The saved copy of the entry, read whole; FALSE (text empty) when the entry
// has no saved file, its path fails the confinement check, or the file is
// missing, unreadable or empty.
BOOL ReadSavedCopy(CZelDoc& doc, UINT entry, CByteString& text) {
  text.RemoveAll();
  CByteString path;
  if (!SavedCopyPath(doc, entry, path)) return FALSE;
  if (!text.LoadFile(path.GetText())) {
    text.RemoveAll();
    return FALSE;
  }
  return !text.IsEmpty();
}

// The progress box of a pass over the table, polled as the count of what is
// left goes down; it closes with the pass.
class CPassProgress {
 public:
  CPassProgress(const char* text, LONG delayMs, DWORD count, DWORD high, DWORD every)
      : m_Box(text, TRUE, FALSE, delayMs), m_Left(count), m_Every(every) {
    m_Box.Create();
    m_Box.CheckCancel();
    m_Box.SetRange(0, static_cast<LONG>(std::min<DWORD>(high, 0x7FFFFFFF)));
    m_Box.SetStep(static_cast<LONG>(every));
  }
  // After an item; FALSE when Cancel ends the pass.
  BOOL ItemDone() {
    const DWORD before = m_Left;
    if (m_Left) --m_Left;
    if (!IsRelinkPollPoint(before, m_Every)) return TRUE;
    if (m_Box.CheckCancel()) return FALSE;
    m_Box.StepIt();
    return TRUE;
  }

 private:
  CProgressDlg m_Box;
  DWORD m_Left;
  DWORD m_Every;
};

// A saved page the end-of-run pass still has to relink.
BOOL AwaitsUpdate(const CUrlEntry& e) {
  return e.IsRelinkable() && e.HasLocalFile() && !e.HasFlag(UrlFlag::Relinked);
}

// A settled copy left as it is: a relink would write the same bytes. It is
// marked as the relink would mark it, when there is a copy to relink.
void LeaveSettledCopy(CZelDoc& doc, UINT entry) {
  CByteString path;
  if (SavedCopyPath(doc, entry, path) && GetRegularFileSize(path.GetText()) > 0)
    doc.Database.UrlTable[entry].SetFlag(UrlFlag::Relinked);
}

// Starts the relink of the entry's saved copy on a scan thread, which reads
// the copy and reports to the main frame, whose messages this thread
// handles; the page is marked relinked then. FALSE when nothing was started
// (no copy, no frame or no thread): the page stays unmarked, and the
// end-of-run pass takes it.
BOOL StartRelinkScan(CZelDoc& doc, UINT n, const CUrlParts& base) {
  CByteString path;
  if (!SavedCopyPath(doc, n, path) || GetRegularFileSize(path.GetText()) == 0) return FALSE;
  const CTargetRef frame = GetRunHost().GetMainFrame();
  CThreadStarter* starter = GetRunHost().GetScanStarter();
  if (frame.IsClosed() || !starter) return FALSE;
  CNotifyTarget notify;
  notify.Set(WM_SCAN_LINK, frame);
  const CByteString type(doc.Database.UrlTable[n].GetMimeType());
  // The copy is read by the scan's thread: this thread has the whole run
  // to serve.
  CByteString none;
  auto scanner =
      std::make_unique<CPageScanner>(none, notify, base, static_cast<LONG>(n),
                                     CScanOptions{.Rewrite = TRUE,
                                                  .UseMarkers = TRUE,
                                                  .SaveWhenDone = TRUE,
                                                  .ScanScripts = doc.Properties.NoScripts ? FALSE : TRUE},
                                     type.GetText());
  scanner->ReadPath = std::move(path);
  ++doc.PendingScans;
  // Recorded as a scan of the page, so that a relink it sets off (an
  // answer that waits for a target) comes after this one has saved.
  BeginFreshPageScan(doc, scanner.get());
  if (!StartScanThread(scanner.get(), *starter)) {
    // No scan will end to lower the count: the run must still be able to end.
    --doc.PendingScans;
    EndFreshPageScan(doc, scanner.get());
    return FALSE;
  }
  scanner.release();  // the thread owns it now
  // Before the answers come: one that waits for a target clears it.
  doc.Database.UrlTable[n].SetFlag(UrlFlag::Relinked);
  return TRUE;
}

}  // namespace

void CZelDoc::RelinkPage(LONG entry, BOOL background) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  const UINT n = static_cast<UINT>(entry);
  if (background) {
    StartRelinkScan(*this, n, Database.UrlTable[n].GetUrlParts());
    return;
  }

  CByteString text;
  if (!ReadSavedCopy(*this, n, text)) return;
  const CByteString type(Database.UrlTable[n].GetMimeType());
  // Marked before the scan, as a background relink is: an answer that
  // waits for a target clears the mark.
  Database.UrlTable[n].SetFlag(UrlFlag::Relinked);
  CNotifyTarget notify;
  notify.SetCallback(ReportRelinkedLink);
  CPageScanner scanner(text, notify, g_DefaultUrl, entry, CScanOptions{.Rewrite = TRUE, .UseMarkers = TRUE},
                       type.GetText());
  scanner.ScanScripts = Properties.NoScripts ? 0 : 1;
  scanner.Scan();
  scanner.ScanFinished = 1;
  SaveRetrievedFile(scanner.Text, entry, TRUE, nullptr, TakeScanSettled(*this, scanner));
}

BOOL CZelDoc::RelinkNextQueued(BOOL background) {
  if (RelinkQueue.IsEmpty()) return FALSE;
  const DWORD n = *RelinkQueue.GetLast();
  // Off the queue first: whatever the relink sets off finds it gone.
  RelinkQueue.RemoveTail(1);
  if (n < Database.UrlTable.GetSize()) RelinkPage(static_cast<LONG>(n), background);
  return TRUE;
}

void RelinkQueueOnScanThreads(CZelDoc& doc) {
  CMessageLoop* loop = CMessageLoop::Current();
  const CTargetRef frame = GetRunHost().GetMainFrame();
  if (!loop || frame.IsClosed() || !GetRunHost().GetScanStarter()) return;
  doc.WaitForPendingScans();
  // As many at once as the project runs fetch threads (at least the four
  // the engine step allows beside them): each holds a whole page.
  // (The value is copied first: the properties record is packed.)
  const DWORD threads = doc.Properties.ThreadCount;
  const int most = static_cast<int>(std::clamp<DWORD>(threads, 4, 10));
  const BOOL leave = SettledCopiesHold(doc);
  // Pages the pass would not relink go back on the queue as they were.
  CVector<DWORD> skipped;
  while (!doc.RelinkQueue.IsEmpty()) {
    if (doc.PendingScans >= most) {
      // A scan ends by a message to the main frame from a worker of this loop.
      loop->PumpUntil(
          [&] { return doc.PendingScans < most || frame.IsClosed() || loop->LiveWorkers() == 0; });
      if (doc.PendingScans >= most) break;
      continue;  // what the pumps let in may have changed the queue
    }
    const DWORD n = *doc.RelinkQueue.GetLast();
    doc.RelinkQueue.RemoveTail(1);
    if (n >= doc.Database.UrlTable.GetSize()) continue;
    if (!AwaitsUpdate(doc.Database.UrlTable[n]) || (leave && IsCopySettled(doc, n))) {
      skipped.Append(n);
      continue;
    }
    // As the pass relinks a page (its base and content mode), on a thread.
    StartRelinkScan(doc, n, g_DefaultUrl);
  }
  doc.WaitForPendingScans();
  for (DWORD n : skipped) doc.RelinkQueue.FindSorted(n, TRUE);
}

void CZelDoc::UpdateHtmlLinks() {
  if (g_UpdateInProgress) return;
  CBusyFlag inProgress(g_UpdateInProgress);
  WaitForPendingScans();
  DWORD count = 0;
  for (const CUrlEntry& e : Database.UrlTable)
    if (AwaitsUpdate(e)) ++count;
  CPassProgress progress("Updating HTML links...", 1000, count, std::max<DWORD>(count, 1), kUpdatePollEvery);
  BOOL leave = SettledCopiesHold(*this);
  // The table is indexed afresh each time: the polls pump messages.
  for (UINT i = 0; i < Database.UrlTable.GetSize(); ++i) {
    if (!AwaitsUpdate(Database.UrlTable[i])) continue;
    if (leave && IsCopySettled(*this, i))
      LeaveSettledCopy(*this, i);
    else
      RelinkPage(static_cast<LONG>(i), FALSE);
    const UINT size = Database.UrlTable.GetSize();
    if (!progress.ItemDone()) break;
    // What a poll let in may have changed what the copies rest on.
    if (leave && Database.UrlTable.GetSize() != size) leave = SettledCopiesHold(*this);
  }
  FinishPendingSaves();
  // The relinked copies were named there first; outside a run nothing else
  // keeps the folder.
  if (!Running) DeleteSpillFolder(*this);
}

void CZelDoc::RelinkAllFiles() {
  if (!Properties.LocalizeLinks) return;
  WaitForPendingScans();
  const DWORD count = Database.UrlTable.GetSize();
  CPassProgress progress("Relinking all files in the project...", 0, count, count, kRelinkAllPollEvery);
  // Every cached form goes before the first page is relinked: a page early
  // in the table must not be given a later entry's form from the old
  // settings.
  for (CUrlEntry& e : Database.UrlTable) e.SetLinkForm(0);
  for (UINT i = 0; i < Database.UrlTable.GetSize(); ++i) {
    const CUrlEntry& e = Database.UrlTable[i];
    if (e.IsRelinkable() && e.HasLocalFile()) RelinkPage(static_cast<LONG>(i), FALSE);
    if (!progress.ItemDone()) break;
  }
  FinishPendingSaves();
  if (!Running) DeleteSpillFolder(*this);
}

void CZelDoc::OnProjectRelink() {
  if (Running) return;
  RelinkAllFiles();
  CEndRunHost& host = GetEndRunHost();
  if (host.GetRelinkSwitch()) {
    SaveProject();
    host.CloseProgram();
  }
}

void CZelDoc::PumpMessages() {
  if (CMessageLoop* loop = CMessageLoop::Current()) loop->PumpPending();
}

BOOL CZelDoc::WaitForPendingScans() {
  if (PendingScans > 0) {
    if (CMessageLoop* loop = CMessageLoop::Current()) {
      const CTargetRef frame = GetRunHost().GetMainFrame();
      // A scan ends by a message to the main frame from a worker of this
      // loop: with the frame closed or no worker left, none can end.
      loop->PumpUntil([&] { return PendingScans <= 0 || frame.IsClosed() || loop->LiveWorkers() == 0; });
    }
  }
  // The pages of the scans that ended are on disk before anything reads
  // the saved copies again.
  FinishPendingSaves();
  if (PendingScans <= 0) {
    PendingScans = 0;
    return TRUE;
  }
  // A count that nothing will lower any more would hold the run for ever.
  PendingScans = 0;
  return FALSE;
}
