// Relinking saved pages: one page in the background or at once, the relink
// queue, the end-of-run pass and Relink all files.
#include "engine/relink.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/endrun.h"
#include "engine/runhost.h"
#include "engine/savefile.h"
#include "engine/workerdispatch.h"
#include "foundation/progress.h"
#include "model/zeldoc.h"
#include "platform/messages.h"
#include "platform/threadsafety.h"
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

// The saved copy of the entry, read whole; FALSE (text empty) when the entry
// has no saved file, its path fails the confinement check, or the file is
// missing, unreadable or empty.
BOOL ReadSavedCopy(CZelDoc& doc, UINT entry, CByteString& text) {
  text.RemoveAll();
  CUrlEntry& e = doc.Database.UrlTable[entry];
  if (!e.HasLocalFile()) return FALSE;
  const CByteString folder = doc.GetProjectFolder();
  CByteString path;
  e.GetLocalPath(path);
  if (path.IsEmpty() || !IsLocalFilePath(path.GetText(), folder.GetText())) return FALSE;
  FinishPendingSave(doc, static_cast<LONG>(entry));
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
  // Whether the next ItemDone polls the box (and so pumps messages).
  BOOL PollsNext() const { return IsRelinkPollPoint(m_Left, m_Every); }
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

// The scan of an inline relink: against the empty address, every link
// answered before the scan goes on, the text rewritten from its markers.
CByteString ScanForRelink(CByteString& text, const CNotifyTarget& notify, LONG entry, const CByteString& type,
                          BOOL scanScripts) {
  CPageScanner scanner(
      text, notify, g_DefaultUrl, entry,
      CScanOptions{.Rewrite = TRUE, .UseMarkers = TRUE, .ScanScripts = scanScripts ? TRUE : FALSE},
      type.GetText());
  scanner.Scan();
  return std::move(scanner.Text);
}

// The inline relinks of a pass, run several at once on worker threads. The
// document is lent to them for the pass: whoever touches it holds Lock. The
// UI thread holds it throughout, except while it waits for the scans, and
// pumps no messages while a scan is in flight (only the pass's polls pump,
// as they would between inline relinks). The scans' links go, batched as
// to any window, to a loop of the pass's own (the relay), which answers
// them under the lock in the order each scan found them; the rewritten
// texts come back to the UI thread, which saves them.
class CRelinkCrew {
 public:
  CRelinkCrew(CZelDoc& doc, CThreadStarter& starter)
      : m_Doc(doc),
        m_Starter(starter),
        m_Most(std::clamp<int>(static_cast<int>(std::thread::hardware_concurrency()) - 1, 2, 8)) {
    std::unique_lock<std::mutex> started(m_RelayLock);
    try {
      m_Relay = std::thread([this] { RunRelay(); });
    } catch (const std::system_error&) {
      return;
    }
    m_RelayReady.wait(started, [this] { return m_RelayUp; });
  }
  CRelinkCrew(const CRelinkCrew&) = delete;
  CRelinkCrew& operator=(const CRelinkCrew&) = delete;
  ~CRelinkCrew() {
    if (!m_Relay.joinable()) return;
    {
      std::unique_lock<std::mutex> hold(m_RelayLock);
      if (m_RelayLoop) m_RelayLoop->Quit(0);
    }
    m_Relay.join();
  }

  // Held by the UI thread for the pass (see above).
  CMutex& Lock() { return m_Lock; }
  BOOL IsReady() const { return m_RelayTarget.IsNull() ? FALSE : TRUE; }

  // Starts the relink of entry n from its saved copy (taken), once a scan
  // in flight has ended if too many are; FALSE when no thread could take
  // it (the text is then given back). With the lock held.
  BOOL Start(CUniqueLock& lock, LONG n, CByteString& text, CByteString type, BOOL scanScripts)
      REQUIRES(m_Lock) {
    while (m_InFlight >= m_Most) WaitAndSave(lock);
    auto job = std::make_shared<CByteString>(std::move(text));
    CNotifyTarget notify;
    notify.Set(WM_SCAN_LINK, m_RelayTarget);
    ++m_InFlight;
    const BOOL started = m_Starter.Start([this, job, notify, n, type = std::move(type), scanScripts] {
      CDone done{n, CByteString(), FALSE};
      try {
        done.Text = ScanForRelink(*job, notify, n, type, scanScripts);
        done.Scanned = TRUE;
      } catch (...) {
        // Out of memory: the copy stays as it is, and unmarked.
      }
      CLockGuard hold(m_Lock);
      m_Done.push_back(std::move(done));
      m_Ended.notify_all();
    });
    if (!started) {
      --m_InFlight;
      text = std::move(*job);
    }
    return started;
  }

  // Every scan started has ended and its page is saved. With the lock held.
  void Finish(CUniqueLock& lock) REQUIRES(m_Lock) {
    while (m_InFlight > 0) WaitAndSave(lock);
  }

 private:
  struct CDone {
    LONG Entry;
    CByteString Text;
    BOOL Scanned;
  };

  class CRelayTarget : public CMessageTarget {
   public:
    CRelayTarget(CMessageLoop& loop, CRelinkCrew& crew) : CMessageTarget(loop), m_Crew(crew) {}
    ~CRelayTarget() override { Close(); }

   protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // An answer may scan a text of its own (a server-side map's), whose
      // links come back here on this thread while the lock is held.
      if (m_Depth > 0) return Dispatch(message, wParam, lParam);
      CLockGuard hold(m_Crew.m_Lock);
      return Dispatch(message, wParam, lParam);
    }

   private:
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
      ++m_Depth;
      const LRESULT answer = DispatchWorkerMessage(m_Crew.m_Doc, message, wParam, lParam);
      --m_Depth;
      return answer;
    }
    CRelinkCrew& m_Crew;
    int m_Depth = 0;  // relay thread only
  };

  void RunRelay() {
    std::optional<CMessageLoop> loop;
    std::optional<CRelayTarget> target;
    try {
      loop.emplace();
      target.emplace(*loop, *this);
    } catch (const std::exception&) {
      // No relay: the pass relinks its pages here.
    }
    {
      std::lock_guard<std::mutex> hold(m_RelayLock);
      if (target) {
        m_RelayLoop = &*loop;
        m_RelayTarget = target->GetHandle();
      }
      m_RelayUp = true;
    }
    m_RelayReady.notify_all();
    if (!target) return;
    loop->Run();
    std::lock_guard<std::mutex> hold(m_RelayLock);
    m_RelayLoop = nullptr;
  }

  // Waits for a scan to end and saves the pages of those that have.
  void WaitAndSave(CUniqueLock& lock) REQUIRES(m_Lock) {
    while (m_Done.empty()) m_Ended.wait(lock.Native());
    std::vector<CDone> done;
    done.swap(m_Done);
    for (CDone& d : done) {
      --m_InFlight;
      if (!d.Scanned) continue;
      m_Doc.SaveRetrievedFile(d.Text, d.Entry, TRUE, nullptr);
      m_Doc.Database.UrlTable[static_cast<UINT>(d.Entry)].SetFlag(UrlFlag::Relinked);
    }
  }

  CZelDoc& m_Doc;
  CThreadStarter& m_Starter;
  const int m_Most;
  CMutex m_Lock;
  std::condition_variable m_Ended;  // waited on with m_Lock
  std::vector<CDone> m_Done GUARDED_BY(m_Lock);
  int m_InFlight GUARDED_BY(m_Lock) = 0;

  std::mutex m_RelayLock;
  std::condition_variable m_RelayReady;
  bool m_RelayUp = false;
  CMessageLoop* m_RelayLoop = nullptr;
  CTargetRef m_RelayTarget;
  std::thread m_Relay;
};

// A pass over the table in entry-number order: the saved pages that `pick`
// chooses are relinked inline, by a crew when one can start, else one after
// the other here. Each chosen page is an item of the pass's progress, and
// with everyEntry so is every other entry. Ends early on Cancel.
template <class Pick>
void RelinkPass(CZelDoc& doc, CPassProgress& progress, Pick pick, bool everyEntry) {
  CThreadStarter* starter = GetRunHost().GetScanStarter();
  std::optional<CRelinkCrew> crew;
  if (starter) crew.emplace(doc, *starter);
  if (!crew || !crew->IsReady()) {
    // The table is indexed afresh each time: the polls pump messages.
    for (UINT i = 0; i < doc.Database.UrlTable.GetSize(); ++i) {
      const BOOL picked = pick(doc.Database.UrlTable[i]);
      if (!picked && !everyEntry) continue;
      if (picked) doc.RelinkPage(static_cast<LONG>(i), FALSE);
      if (!progress.ItemDone()) return;
    }
    return;
  }
  CUniqueLock lock(crew->Lock());
  for (UINT i = 0; i < doc.Database.UrlTable.GetSize(); ++i) {
    const BOOL picked = pick(doc.Database.UrlTable[i]);
    if (!picked && !everyEntry) continue;
    CByteString text;
    if (picked && ReadSavedCopy(doc, i, text)) {
      const CUrlEntry& e = doc.Database.UrlTable[i];
      if (!crew->Start(lock, static_cast<LONG>(i), text, CByteString(e.GetMimeType()),
                       doc.Properties.NoScripts ? FALSE : TRUE))
        doc.RelinkPage(static_cast<LONG>(i), FALSE);
    }
    // A poll pumps messages: the document is the UI thread's alone then.
    if (progress.PollsNext()) crew->Finish(lock);
    if (!progress.ItemDone()) break;
  }
  crew->Finish(lock);
}

}  // namespace

void CZelDoc::RelinkPage(LONG entry, BOOL background) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  const UINT n = static_cast<UINT>(entry);
  CByteString text;
  if (!ReadSavedCopy(*this, n, text)) return;
  const CByteString type(Database.UrlTable[n].GetMimeType());
  const BOOL scanScripts = Properties.NoScripts ? FALSE : TRUE;

  if (background) {
    // The thread reports to the main frame, which hands its messages to
    // this thread; without a frame or a thread nothing can report, so the
    // page stays unmarked and the end-of-run pass takes it.
    const CTargetRef frame = GetRunHost().GetMainFrame();
    CThreadStarter* starter = GetRunHost().GetScanStarter();
    if (frame.IsClosed() || !starter) return;
    CNotifyTarget notify;
    notify.Set(WM_SCAN_LINK, frame);
    ++PendingScans;
    if (!StartPageScanThread(
            text, notify, Database.UrlTable[n].GetUrlParts(), entry,
            CScanOptions{
                .Rewrite = TRUE, .UseMarkers = TRUE, .SaveWhenDone = TRUE, .ScanScripts = scanScripts},
            type.GetText(), *starter)) {
      // No scan will end to lower the count: the run must still be able to end.
      --PendingScans;
      return;
    }
    Database.UrlTable[n].SetFlag(UrlFlag::Relinked);
    return;
  }

  CNotifyTarget notify;
  notify.SetCallback(ReportRelinkedLink);
  CByteString relinked = ScanForRelink(text, notify, entry, type, scanScripts);
  SaveRetrievedFile(relinked, entry, TRUE, nullptr);
  Database.UrlTable[n].SetFlag(UrlFlag::Relinked);
}

BOOL CZelDoc::RelinkNextQueued(BOOL background) {
  if (RelinkQueue.IsEmpty()) return FALSE;
  const DWORD n = *RelinkQueue.GetLast();
  // Off the queue first: whatever the relink sets off finds it gone.
  RelinkQueue.RemoveTail(1);
  if (n < Database.UrlTable.GetSize()) RelinkPage(static_cast<LONG>(n), background);
  return TRUE;
}

void CZelDoc::UpdateHtmlLinks() {
  if (g_UpdateInProgress) return;
  CBusyFlag inProgress(g_UpdateInProgress);
  WaitForPendingScans();
  DWORD count = 0;
  for (const CUrlEntry& e : Database.UrlTable)
    if (AwaitsUpdate(e)) ++count;
  CPassProgress progress("Updating HTML links...", 1000, count, std::max<DWORD>(count, 1), kUpdatePollEvery);
  RelinkPass(*this, progress, AwaitsUpdate, false);
  FinishPendingSaves();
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
  RelinkPass(
      *this, progress, [](const CUrlEntry& e) { return e.IsRelinkable() && e.HasLocalFile(); }, true);
  FinishPendingSaves();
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
