// The end of a run, the session report, the trimming of the project folder
// and the deletion of dead files.
#include "engine/endrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/relink.h"
#include "engine/runhost.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "foundation/notices.h"
#include "foundation/services.h"
#include "foundation/timevalue.h"
#include "model/document.h"
#include "model/zeldoc.h"
#include "network/dialup.h"
#include "network/fetchmanager.h"
#include "platform/allocator.h"
#include "scanning/linkform.h"
#include "scanning/localpath.h"

namespace {

// Keeps EndRun from running inside itself: it pumps messages, and a message
// can end the run again (the window closing, a limit's abort).
BYTE g_EndRunInProgress = 0;

constexpr WORD kStatusTrimmed = 731;  // deleted to comply with a project limit

constexpr const char* kDisconnectQuestion =
    "Netcrane QIV would like to disconnect your computer from the Internet.  Is this OK?";

// The length of a regular file (64-bit), 0 for anything else.
std::uint64_t RegularFileLength(const char* path) {
  struct stat st {};
  if (::stat(DiskPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// A file or a link that may be deleted as one saved copy: never a folder,
// which DeleteFileNoUndo would empty.
BOOL IsSingleFile(const char* path) {
  struct stat st {};
  return ::lstat(DiskPath(path).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// The entry's saved copy when it may be touched: a local name, a loaded
// status, and a path that the confinement check accepts. Empty otherwise.
CByteString SavedCopyPath(CUrlEntry& e, const CByteString& folder) {
  CByteString path;
  if (!e.HasLocalFile() || folder.IsEmpty()) return path;
  e.GetLocalPath(path);
  if (!path.IsEmpty() && !IsLocalFilePath(path.GetText(), folder.GetText())) path.RemoveAll();
  return path;
}

BOOL TrimCandidate(const CUrlEntry& e, int pass) {
  if (!e.IsLoaded()) return FALSE;
  switch (pass) {
    case 1:
      return !e.IsPagePart() && !e.IsHtml();
    case 2:
      return e.IsPagePart() && !e.IsHtml();
    case 3:
      return e.IsHtml();
    default:
      return TRUE;
  }
}

BOOL ShortNamesPending(const CZelDoc& doc) {
  const CProjectProperties& p = doc.Properties;
  if (p.NamesOnly || !p.LocalizeLinks || !p.ShortNameLinks) return FALSE;
  for (const CUrlEntry& e : doc.Database.UrlTable)
    if (e.GetCachedLinkForm() == LinkForm::PendingShort) return TRUE;
  return FALSE;
}

// Every file relinked with the run flag down, so that the commands of an
// idle project stay consistent while the pass pumps.
void RelinkAllOutsideRun(CZelDoc& doc) {
  const BYTE running = doc.Running;
  doc.Running = 0;
  doc.RelinkAllFiles();
  doc.Running = running;
}

void HangUpAfterRun(CEndRunHost& host) {
  if (!g_RasAvailable) return;
  const CHangUpSettings s = host.GetHangUpSettings();
  if (s.AutoDisconnect != 1) return;
  if (s.ConfirmDisconnect) {
    CHeadlessPresenter nobody;
    CNoticePresenter& presenter = g_pNoticeService ? g_pNoticeService->GetPresenter() : nobody;
    if (presenter.MessageBox(kDisconnectQuestion, NoticeButtons::YesNo, NoticeIcon::Question,
                             NoticeAnswer::No) != NoticeAnswer::Yes)
      return;
  }
  if (s.UseEntry)
    DialupHangUp(s.Entry.GetText());
  else
    DialupHangUpAll();
}

// What a reload of the project file would reset but belongs to the run that
// just ended and to how the program was started.
struct CKeptRunValues {
  explicit CKeptRunValues(const CZelDoc& d)
      : StartRequested(d.StartRequested),
        ExitAfterRun(d.ExitAfterRun),
        RestartAfterRun(d.RestartAfterRun),
        HasRun(d.HasRun),
        RunTimeLimit(d.RunTimeLimit),
        RunTimeLimitFromSwitch(d.RunTimeLimitFromSwitch),
        RunStartTime(d.RunStartTime),
        RunBytesReceived(d.RunBytesReceived),
        RunBytesSaved(d.RunBytesSaved),
        RunRequested(d.RunRequested),
        RunReceived(d.RunReceived),
        RunSaved(d.RunSaved) {}
  void Restore(CZelDoc& d) const {
    d.StartRequested = StartRequested;
    d.ExitAfterRun = ExitAfterRun;
    d.RestartAfterRun = RestartAfterRun;
    d.HasRun = HasRun;
    d.RunTimeLimit = RunTimeLimit;
    d.RunTimeLimitFromSwitch = RunTimeLimitFromSwitch;
    d.RunStartTime = RunStartTime;
    d.RunBytesReceived = RunBytesReceived;
    d.RunBytesSaved = RunBytesSaved;
    d.RunRequested = RunRequested;
    d.RunReceived = RunReceived;
    d.RunSaved = RunSaved;
  }
  BYTE StartRequested, ExitAfterRun, RestartAfterRun, HasRun;
  DWORD RunTimeLimit;
  BYTE RunTimeLimitFromSwitch;
  CTimeStamp RunStartTime;
  std::uint64_t RunBytesReceived, RunBytesSaved;
  DWORD RunRequested, RunReceived, RunSaved;
};

CEndRunHost* g_pEndRunHost = nullptr;

}  // namespace

// ---- the session report -----------------------------------------------------------

void CZelDoc::WriteSessionReport() {
  std::vector<LONG> levels;
  ComputeReportLevels(Database.UrlTable, levels);
  CByteString path = GetPathName();
  if (path.IsEmpty()) return;
  path.StripExtension();
  path += ".rep";
  CreateDirectoryPath(path.GetText(), TRUE);
  // Written beside and renamed over the old report, so a failed write
  // keeps the last good one.
  CSafeFileWriter out;
  if (!out.Begin(path.GetText())) return;
  try {
    CByteString block;
    for (UINT i = 0; i < Database.UrlTable.GetSize(); ++i) {
      block += FormatReportLine(i, Database.UrlTable[i], levels[i]);
      if (block.GetSize() >= 65536) {
        out.File().Write(block.GetText(), block.GetSize());
        block.RemoveAll();
      }
    }
    if (!block.IsEmpty()) out.File().Write(block.GetText(), block.GetSize());
  } catch (const CException&) {
    return;
  }
  out.Commit();
}

// ---- trimming and dead files ---------------------------------------------------------

int CZelDoc::TrimProjectFolder() {
  const std::uint64_t maximum = Properties.FolderMaximum;
  const CByteString folder = GetProjectFolder();
  if (maximum == 0 || folder.IsEmpty()) return 0;
  int deleted = 0;
  // Newest first, linked files before embedded files before pages; a pass
  // runs only when the ones before it deleted nothing.
  for (int pass = 1; pass <= 4 && deleted == 0; ++pass) {
    for (UINT i = Database.UrlTable.GetSize(); i-- > 0;) {
      if (FolderBytes < maximum) return deleted;
      CUrlEntry& e = Database.UrlTable[i];
      if (!TrimCandidate(e, pass)) continue;
      const CByteString path = SavedCopyPath(e, folder);
      if (path.IsEmpty()) continue;
      const std::uint64_t length = RegularFileLength(path.GetText());
      if (length == 0 || !DeleteFileNoUndo(path.GetText())) continue;
      FolderBytes = FolderBytes > length ? FolderBytes - length : 0;
      e.Status = kStatusTrimmed;
      e.SetLinkForm(LinkForm::None);
      RemoveFromPageTree(static_cast<LONG>(i));
      e.ClearFlag(UrlFlag::InPageTree);
      ++deleted;
    }
  }
  return deleted;
}

int CZelDoc::DeleteDeadFiles() {
  FinishPendingSaves();
  const CByteString folder = GetProjectFolder();
  int count = 0;
  for (UINT i = 0; i < Database.UrlTable.GetSize(); ++i) {
    CUrlEntry& e = Database.UrlTable[i];
    if (!e.HasLocalFile()) continue;
    // Only the server's own answer says a file is gone; a time-out, a
    // failed connection or a limit of the program says nothing about it.
    const WORD status = GetSessionStatus(i);
    if (status < 400 || status > 599) continue;
    const CByteString path = SavedCopyPath(e, folder);
    if (!path.IsEmpty() && IsSingleFile(path.GetText())) DeleteFileNoUndo(path.GetText());
    e.Status = status;
    e.NameVariant = 0;
    ++count;
  }
  if (count == 0) return 0;
  // The reload shows the new state in every view; it replaces the project
  // in memory, so it waits for a save that kept everything.
  if (SaveProject()) {
    const CByteString path = GetPathName();
    const CKeptRunValues kept(*this);
    DeleteContents();
    // A file that cannot be read back leaves a new project (LoadFromPath).
    static_cast<void>(LoadFromPath(path.GetText()));
    kept.Restore(*this);
  }
  if (Properties.LocalizeLinks) RelinkAllFiles();
  return count;
}

// ---- the end of a run --------------------------------------------------------------------

void CZelDoc::EndRun() {
  if (g_EndRunInProgress) return;
  CBusyFlag inProgress(g_EndRunInProgress);
  CEndRunHost& host = GetEndRunHost();
  CRunHost& runHost = GetRunHost();
  const CEngineClock& clock = runHost.GetClock();

  host.ResetRunButtons();

  // Only a run that went on restarts: a Start that failed has nothing to
  // run again. The delay counts from here, while its notice is shown; timer 2
  // is set for what is left of it once the run has ended, so the delay is
  // waited once and no Start can arrive in the middle of the end of the run.
  BOOL restart = RestartAfterRun && Running;
  const DWORD restartTick = clock.TickCount();
  if (restart) {
    const DWORD delay = Properties.RerunDelay;
    ShowTimedNotice(GetRestartText(delay), static_cast<int>(std::min<DWORD>(delay, INT_MAX)));
  } else {
    HangUpAfterRun(host);
  }

  if (Running) {
    PostMessage(runHost.GetMainFrame(), kKickIdleMessage);
    WaitForPendingScans();
    const CProjectProperties& p = Properties;
    // A run that was killed may have left pages with the links of files it
    // had not yet retrieved; what would have relinked them died with it.
    if (!p.NamesOnly && p.LocalizeLinks && (RunReceived > 0 || ResumesUnfinishedRun)) {
      if (p.UnretrievedLinks != 2) {
        RelinkQueueOnScanThreads(*this);
        UpdateHtmlLinks();
      } else {
        // No pass over every page: the pages still waiting on the queue (a
        // script's link to a file that was awaited when it was saved) are
        // relinked here.
        while (RelinkNextQueued(FALSE)) {
        }
      }
    }
    // What follows measures and deletes the saved copies, and reports the
    // files that could not be saved.
    FinishPendingSaves();
    for (int pass = 0; pass < 3 && ShortNamesPending(*this); ++pass) RelinkAllOutsideRun(*this);
    for (;;) {
      DeleteSpillFolder(*this);
      if (Properties.WriteReport) WriteSessionReport();
      if (Properties.FolderMaximum == 0 || CalcProjectFolderSize() <= Properties.FolderMaximum) break;
      if (TrimProjectFolder() == 0) break;
      RelinkAllOutsideRun(*this);
    }
    // Stamped once the relink passes are done: they pump, and a project
    // saved meanwhile must not record as ended a run whose pages a kill
    // would leave unrelinked.
    for (CStartAddress& start : Database.StartAddresses) start.LastRun = Properties.LastRunTime;
  }

  // An abort while the last scans were awaited cancels the restart.
  restart = restart && RestartAfterRun;
  if (!restart) {
    CRunEndFacts f;
    f.UserAbort = UserAbort;
    f.Stopping = Stopping;
    f.AwaitingFirstRequest = AwaitingFirstRequest;
    f.DatabaseFull = Database.UrlTable.GetSize() >= CUrlDatabase::MaxEntries;
    f.UsesProxy = g_FetchManager && g_FetchManager->UsesProxy(0);
    f.RunRequested = RunRequested;
    f.RunReceived = RunReceived;
    f.PagesRead = Properties.PagesRead;
    f.StopTimeLimit = StopTimeLimit;
    f.StopLineLost = StopLineLost;
    f.StopFreeSpace = StopFreeSpace;
    f.RunTimeLimit = RunTimeLimit;
    f.FreeSpaceMinimumMB = runHost.GetFreeSpaceMinimumMB();
    const CRunEndMessage m = ChooseRunEndMessage(f);
    ReportRunEnd(m.Text, m.Statistics, FALSE, m.Error);

    if (ExitAfterRun && (!UserAbort || LimitAbortPosted)) {
      // Nobody is there to be asked about saving: the project file records
      // the run whether or not auto-save is on.
      SaveProject();
      SetModifiedFlag(FALSE);
      host.CloseProgram();
    }
  }

  LinkDependencies.RemoveAll();
  RelinkSet.RemoveAll();
  RelinkQueue.RemoveAll();
  SettledCopies.Clear();
  // The page storage kept for the run's next pages is given back.
  FreeKeptBlocks();
  UpdatePhase = AwaitingFirstRequest = QueuesPrefilled = UpdateOnly = StartRequested = LimitAbortPosted = 0;
  UserAbort = Sequential = Aborting = Stopping = Paused = Running = 0;
  if (g_FetchManager) g_FetchManager->Reset();
  UpdateRunStatus();
  if (g_pNoticeService) g_pNoticeService->ClearReportLatch();
  DeleteSpillFolder(*this);

  if (Properties.Synchronize) DeleteDeadFiles();
  if (Properties.AutoSave) SaveProject();

  if (restart) {
    const std::uint64_t delayMs = static_cast<std::uint64_t>(Properties.RerunDelay) * 1000;
    const std::uint64_t elapsed = static_cast<DWORD>(clock.TickCount() - restartTick);
    const std::uint64_t left = delayMs > elapsed ? delayMs - elapsed : 0;
    const UINT timerMs =
        static_cast<UINT>(std::min<std::uint64_t>(std::max<std::uint64_t>(left, 10), UINT_MAX));
    if (left == 0 || !host.SetRerunTimer(timerMs))
      PostMessage(runHost.GetMainFrame(), WM_COMMAND, ID_PROJECT_START);
  }
}

BOOL IsRunEnding() { return g_EndRunInProgress ? TRUE : FALSE; }

CByteString GetSpillFolder(const CZelDoc& doc) {
  // Without a project folder "ncptmp" would name a folder of wherever the
  // program happens to run.
  CByteString spill = doc.GetProjectFolder();
  if (!spill.IsEmpty()) spill += "ncptmp";
  return spill;
}

void DeleteSpillFolder(CZelDoc& doc) {
  const CByteString spill = GetSpillFolder(doc);
  if (!spill.IsEmpty() && IsInsideFolder(spill.GetText(), doc.GetProjectFolder().GetText()))
    DeleteFileNoUndo(spill.GetText());
}

// ---- the host ------------------------------------------------------------------------------

void CEndRunHost::CloseProgram() {
  if (PostMessage(GetRunHost().GetMainFrame(), WM_CLOSE)) return;
  if (CMessageLoop* loop = CMessageLoop::Current()) loop->Quit(0);
}

CEndRunHost& GetEndRunHost() {
  static CEndRunHost fallback;
  return g_pEndRunHost ? *g_pEndRunHost : fallback;
}

void SetEndRunHost(CEndRunHost* host) { g_pEndRunHost = host; }
