// Run control: Start, Pause, Stop, Abort, Run sequentially, Depth-first
// exploration, the thread bar's menu, the run status and the pre-run scan.
#include <atomic>

#include "engine/runhost.h"
#include "engine/runrules.h"
#include "engine/settledcopies.h"
#include "foundation/notices.h"
#include "foundation/progress.h"
#include "model/wildcard.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"

namespace {

// Keeps OnProjectAbort from running inside itself (stopping the jobs can
// reach handlers that abort again).
BYTE g_AbortInProgress = 0;

constexpr const char* kSaveFailedText =
    "Netcrane QIV was unable to save your project file; this project cannot be run.  Make sure that you have "
    "write access on the drive where you've saved this project.";
constexpr const char* kNothingToDoText =
    "Project Not Started:  There were no files to retrieve or update, given the current project "
    "configuration.  "
    "You must change the project retrieval or update specifications, or add new addresses, before the Start "
    "command can do anything.";
constexpr const char* kDialFailedText =
    "Project Aborted:  The autodial connection did not respond, or is incorrectly configured.  Please check "
    "that "
    "the line is not busy, that there are no other interfering connections, and that the autodial entry "
    "(password, account, and number) is set up correctly.";
constexpr const char* kScanText = "Scanning the project database for files to retrieve or update...";

// Tells whether an entry needs the line. A run whose queued entries all have other schemes starts
// without dialling.
BOOL IsNetworkScheme(BYTE scheme) {
  return scheme == UrlScheme::Http || scheme == UrlScheme::Https || scheme == UrlScheme::Ftp;
}

}  // namespace

// ---- the command interface ------------------------------------------------------

BOOL CZelDoc::OnRunCommand(UINT id) {
  RunOwner.Check();
  switch (id) {
    case ID_PROJECT_START:
      OnProjectStart();
      return TRUE;
    case ID_PROJECT_PAUSE:
      OnProjectPause();
      return TRUE;
    case ID_PROJECT_STOP:
      OnProjectStop();
      return TRUE;
    case ID_PROJECT_ABORT:
      OnProjectAbort();
      return TRUE;
    case ID_PROJECT_RUNSEQUENTIALLY:
      OnProjectRunSequentially();
      return TRUE;
    case ID_PROJECT_DEPTHFIRST:
      OnProjectDepthFirst();
      return TRUE;
    case ID_THREAD_ABORT:
      OnThreadAbortRetrieval();
      return TRUE;
    case ID_THREAD_DUMMY:
      OnThreadDummy();
      return TRUE;
    default:
      // The slot commands are taken as one unbroken range of ids, and the slot number is later
      // found by subtracting the first. TRUE means the id belongs to run control; for other ids
      // the caller gets FALSE.
      if (id >= ID_THREAD_SLOT0 && id <= ID_THREAD_SLOT9) {
        OnThreadSlot(id);
        return TRUE;
      }
      return FALSE;
  }
}

// Copies the state into one plain value, so that the status text and the state of the commands are
// worked out from the same fields by functions that need no document.
CRunFlags CZelDoc::GetRunFlags() const {
  CRunFlags f;
  f.Running = Running;
  f.Paused = Paused;
  f.Stopping = Stopping;
  f.Aborting = Aborting;
  f.UserAbort = UserAbort;
  f.Sequential = Sequential;
  f.UpdatePhase = UpdatePhase;
  f.HasStartingAddresses = !Database.StartAddresses.IsEmpty();
  f.DepthFirst = g_DepthFirst;
  return f;
}

BOOL CZelDoc::GetRunCommandState(UINT id, CCommandState& state) const {
  return ::GetRunCommandState(id, GetRunFlags(), state);
}

// The pane does not follow the flags by itself, so each change of Running, Paused, Stopping or
// Aborting has to be followed by this call.
void CZelDoc::UpdateRunStatus() { GetRunHost().SetRunStatusPane(GetRunStatusText(GetRunFlags())); }

void CZelDoc::PostRunCommand(UINT id) {
  if (PostMessage(GetRunHost().GetMainFrame(), WM_COMMAND, id)) return;
  // Reached when the post failed. There is room for one id, so a later failure replaces an earlier
  // one, and a Start that succeeds clears it.
  DeferredRunCommand = id;
}

// ---- Start ------------------------------------------------------------------------

void CZelDoc::CompileRunPatterns() {
  // The loop below appends, so without this the patterns of the last run would stay in force
  // beside the new ones.
  FileTypePatterns.RemoveAll();
  for (int i = 0; i < kFileTypeCount; ++i) {
    CByteString category = FieldText(Properties.FileTypes[i]);
    AppendFileTypeCategory(FileTypePatterns, category.GetText(), Properties.FileTypeMinKB[i],
                           Properties.FileTypeMaxKB[i]);
  }
  CompileExcludedNames(ExcludedNamePatterns, FieldText(Properties.ExcludedNames).GetText());
  CompileExcludedAddresses(ExcludedAddressPatterns, FieldText(Properties.ExcludedAddresses).GetText());
  CompileKeywordPatterns();
}

// Works in a fixed order: reset what the last run left, save, clear if asked, stamp the time, fill
// the queues, dial, and only then set Running. Each early return therefore leaves a document that
// is not running, and most of them go through notStarted to drop what was prepared for this Start.
void CZelDoc::OnProjectStart() {
  RunOwner.Check();
  // Comes before the test for a running project, so a Start given during a run still takes over
  // this one setting.
  g_AcceptErrorPages = Properties.AcceptErrorPages ? TRUE : FALSE;
  if (Running) return;
  CRunHost& host = GetRunHost();
  const CEngineClock& clock = host.GetClock();

  HasRun = 1;
  StartRequested = 0;
  if (g_pNoticeService) g_pNoticeService->ClearReportLatch();
  LastServer.RemoveAll();
  FirstResponseText.RemoveAll();
  FirstResponseStatus = 0;
  FirstPlainResponseText.RemoveAll();
  FirstServer.RemoveAll();
  FirstStatus = 0;
  FirstRedirectTarget.RemoveAll();
  // A changed limit counts from the next Start; only the t switch keeps its
  // own for the project it came with.
  if (!RunTimeLimitFromSwitch || RunTimeLimit == 0) RunTimeLimit = Properties.TimeLimitMinutes;

  GetHost().ResetStatusBar();
  UpdatePhase = 0;
  if (g_FetchManager) g_FetchManager->Reset();
  ProbeX = ProbeY = ProbesLeft = 0;
  ProbeMap = -1;
  PendingScans = 0;
  const CTimeStamp now = clock.Now();
  LastAutoSave = LastSweep = now;
  StopFreeSpace = StopTimeLimit = StopLineLost = 0;
  // "This run" must mean this run for the statuses the run records.
  SessionStatus.RemoveAll();

  // A Start that does not start leaves nothing behind for the next one.
  auto notStarted = [this](BOOL endRun) {
    Sequential = 0;
    QueuesPrefilled = 0;
    if (endRun && ExitAfterRun) EndRun();
  };

  // Saving comes before the database is cleared or scanned, so a project that cannot be written is
  // left as it was.
  if (!SaveProject()) {
    ReportRunEnd(kSaveFailedText, TRUE, TRUE, 0);
    notStarted(TRUE);
    return;
  }

  if (CRunSwitches* switches = GetHost().GetRunSwitches(); switches && switches->ClearAndStart) {
    // Switched off before the clearing, so that the request counts for one Start only. The prompt
    // is suppressed for this single call.
    switches->ClearAndStart = FALSE;
    ClearWithoutPrompt = 1;
    host.ClearDatabase(*this);
    ClearWithoutPrompt = 0;
  }

  // Has to be read before the next line overwrites the time. If the last run began at 1000 and a
  // starting address is stamped 1000, that run ended; compared with a new time of 2000, every
  // earlier run would look unfinished.
  ResumesUnfinishedRun = IsLastRunUnfinished() ? 1 : 0;
  Properties.LastRunTime = now;
  // A run that started and ended in this same second left this very stamp:
  // until this run ends, nothing may say that it did.
  for (CStartAddress& start : Database.StartAddresses)
    if (start.LastRun.GetTime() == now.GetTime()) start.LastRun = CTimeStamp();
  RunBytesReceived = RunBytesSaved = 0;
  RunRequested = RunReceived = RunSaved = RunUnsaved = 0;
  UnsavedReason.RemoveAll();
  RetrieveUnsavedFilesAgain();

  CompileRunPatterns();
  LinkDependencies.RemoveAll();
  RelinkSet.RemoveAll();
  RelinkQueue.RemoveAll();
  BeginSettledCopies(*this);

  BOOL network = FALSE;
  // Queues filled beforehand must not be scanned for, because the scan begins by emptying them.
  if (!QueuesPrefilled) {
    if (!ScanForFilesToRetrieve(network)) {
      notStarted(FALSE);
      return;
    }
  } else {
    // Entries put there by Retrieve Now or Update Now need the line as much
    // as scanned ones.
    for (CEntryQueue* q : {&MainQueue, &UpdateQueue}) {
      // Stops at the first entry that needs the line. The number is checked against the table
      // before it is used as an index.
      for (UINT i = 0; i < q->GetSize() && !network; ++i) {
        const DWORD n = q->At(i);
        network = n < Database.UrlTable.GetSize() && IsNetworkScheme(Database.UrlTable[n].Scheme);
      }
    }
  }
  // Set after the scan, which clears the New flag of entries only while this is still 0, that is,
  // in the first scan since loading.
  g_RunSinceLoad = 1;

  if (MainQueue.IsEmpty() && UpdateQueue.IsEmpty()) {
    // Stamps the run as ended before the message is shown, since the usual end of a run is not
    // reached from here.
    EndRunThatFoundNothing();
    ReportRunEnd(kNothingToDoText, FALSE, FALSE, 0);
    notStarted(TRUE);
    return;
  }

  if (Properties.FolderMaximum != 0) CalcProjectFolderSize();

  // The order of the conditions matters: dialling comes last, so it happens only when the host
  // uses dial-up and something queued needs the network.
  if (host.UsesDialup() && network && !host.DialUp()) {
    ReportRunEnd(kDialFailedText, FALSE, FALSE, 1);
    notStarted(TRUE);
    UpdateRunStatus();
    return;
  }

  SetModifiedFlag();
  // The clock is read again because the scan and the dialling may have taken a while. LastRunTime
  // keeps the earlier value, which identifies the run.
  RunStartTime = clock.Now();
  AwaitingFirstRequest = 0;
  if (g_FetchManager) g_FetchManager->RequestStarted = false;
  LastRequestTick = 0;
  RestartAfterRun = Properties.RunContinuously ? 1 : 0;
  Running = 1;
  // Flags of the last run are cleared together with the start. A leftover Aborting would make the
  // next Abort do nothing, and a leftover UserAbort would do the same to Stop.
  Stopping = Aborting = UserAbort = LimitAbortPosted = 0;
  DeferredRunCommand = 0;
  UpdateRunStatus();
  // Every server's address is resolved again in this run, so its robots
  // file is asked for again.
  Database.ClearServerAddresses();
}

// Compares the start time of the last run with the stamps: one matching starting address is enough
// to call it ended. A project that never ran has time 0 and is not unfinished. With a time set but
// no starting addresses the answer is TRUE.
BOOL CZelDoc::IsLastRunUnfinished() const {
  // Every run that ends stamps its start on the starting addresses.
  if (Properties.LastRunTime.GetTime() == 0) return FALSE;
  for (const CStartAddress& start : Database.StartAddresses)
    if (start.LastRun.GetTime() == Properties.LastRunTime.GetTime()) return FALSE;
  return TRUE;
}

void CZelDoc::EndRunThatFoundNothing() {
  const CProjectProperties& p = Properties;
  // A run that was cut short may not have got as far as its links, and with nothing left to fetch
  // no later step of this run would update them.
  if (ResumesUnfinishedRun && !p.NamesOnly && p.LocalizeLinks && p.UnretrievedLinks != 2) UpdateHtmlLinks();
  ResumesUnfinishedRun = 0;
  // Without these stamps the next Start would take this run for an unfinished one.
  for (CStartAddress& start : Database.StartAddresses) start.LastRun = Properties.LastRunTime;
  SetModifiedFlag();
}

// Judges each entry of the table afresh and fills both queues. FALSE means that the user
// cancelled; the queues may then be partly filled, and the next scan empties them first. The
// argument reports whether something queued needs the network.
BOOL CZelDoc::ScanForFilesToRetrieve(BOOL& networkEntries) {
  networkEntries = FALSE;
  MainQueue.RemoveAll();
  UpdateQueue.RemoveAll();

  CProgressDlg progress(kScanText, TRUE, FALSE, 500);
  progress.Create();
  progress.SetRange(0, static_cast<LONG>(Database.UrlTable.GetSize()));
  progress.SetStep(32);

  // Marks that belong to a single run. Queued is among them, so after the evaluation below a set
  // Queued flag can only come from this scan.
  constexpr DWORD kCleared = UrlFlag::Relinked | UrlFlag::NamesOnly | UrlFlag::KeepDateCheck |
                             UrlFlag::Forced | UrlFlag::SizeRefused | UrlFlag::Queued | UrlFlag::RetryCount |
                             UrlFlag::LinkForm;
  // The table can grow while the box pumps (links of pages still being
  // scanned), so neither its size nor an entry's address is kept across a poll.
  for (UINT i = 0; i < Database.UrlTable.GetSize(); ++i) {
    CUrlEntry& e = Database.UrlTable[i];
    e.ClearFlag(kCleared);
    if (!g_RunSinceLoad) e.ClearFlag(UrlFlag::New);
    EvaluateUrl(static_cast<LONG>(i), UpdateOnly);
    // Looked up again after the evaluation rather than reusing the reference from above, which
    // would dangle if the table had grown.
    const CUrlEntry& judged = Database.UrlTable[i];
    if (judged.HasFlag(UrlFlag::Queued)) {
      if (IsNetworkScheme(judged.Scheme)) networkEntries = TRUE;
      if (judged.Parent != -1) AddLinkDependency(static_cast<DWORD>(judged.Parent), i);
    }
    // The interval equals the step of the progress bar, so the bar advances by as many units as
    // entries were judged. A table of 100 entries polls after 32, 64 and 96.
    if ((i + 1) % 32 == 0) {
      if (progress.CheckCancel()) {
        progress.DestroyWindow();
        return FALSE;
      }
      progress.StepIt();
    }
  }
  progress.DestroyWindow();
  return TRUE;
}

// ---- Pause, Stop, Abort --------------------------------------------------------------

void CZelDoc::OnProjectPause() {
  RunOwner.Check();
  if (!Running) return;
  // A toggle, so Stop and Abort call it only while paused, where it can do nothing but lift the
  // pause.
  Paused = Paused ? 0 : 1;
  UpdateRunStatus();
}

// Lets the run drain: the queues are emptied but the fetch manager is not touched, so jobs already
// under way can finish. After an abort by the user it does nothing.
void CZelDoc::OnProjectStop() {
  RunOwner.Check();
  if (!Running || UserAbort) return;
  if (Paused) OnProjectPause();
  MainQueue.RemoveAll();
  UpdateQueue.RemoveAll();
  ProbeX = ProbeY = ProbesLeft = 0;
  ProbeMap = -1;
  Sequential = 0;
  Stopping = 1;
  // Keeps a project set to run continuously from beginning again once this run has drained.
  RestartAfterRun = 0;
  UpdateRunStatus();
}

// Goes further than Stop by ending the jobs under way as well. It acts once per run, as Aborting
// stays set until the next Start clears it.
void CZelDoc::OnProjectAbort() {
  RunOwner.Check();
  if (!Running || Aborting || g_AbortInProgress) return;
  g_AbortInProgress = 1;
  if (Paused) OnProjectPause();
  MainQueue.RemoveAll();
  UpdateQueue.RemoveAll();
  ProbeX = ProbeY = ProbesLeft = 0;
  ProbeMap = -1;
  // The queues are already empty here, so handlers reached while jobs are being stopped find no
  // entry left over from before. Aborting is still 0 at this point, and only the guard at the top
  // keeps a nested call out.
  if (g_FetchManager) g_FetchManager->StopAll();
  Sequential = 0;
  RestartAfterRun = 0;
  Aborting = 1;
  UpdateRunStatus();
  // An abort posted because of a limit is not the user's, and the flag keeps the two apart.
  if (!LimitAbortPosted) UserAbort = 1;
  g_AbortInProgress = 0;
}

// ---- Run sequentially, Depth-first -------------------------------------------------------

void CZelDoc::EnableStartingAddress(LONG entry, BOOL enable) {
  if (entry < 0 || static_cast<UINT>(entry) >= Database.UrlTable.GetSize()) return;
  CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  if (CFileListView* list = GetFileList()) list->AddOrRedrawUrl(entry, enable ? 10 : 11);
  // Read before the flag is changed below. Being equal to the new setting means a change: an entry
  // that was disabled and is now enabled gives TRUE and TRUE, while enabling an enabled one gives
  // FALSE and TRUE and leaves the tree image alone.
  const BOOL wasDisabled = e.HasFlag(UrlFlag::Disabled);
  if (CPageTreeView* tree = GetPageTree(); tree && e.HasFlag(UrlFlag::InPageTree) && wasDisabled == enable)
    tree->SetItemImage(entry, enable ? 0 : 2);
  if (enable)
    e.ClearFlag(UrlFlag::Disabled);
  else
    e.SetFlag(UrlFlag::Disabled);
  SetModifiedFlag();
}

void CZelDoc::EnableAllStartingAddresses(BOOL enable) {
  for (UINT i = 0; i < Database.StartAddresses.GetSize(); ++i)
    EnableStartingAddress(static_cast<LONG>(Database.StartAddresses[i].Entry), enable);
}

void CZelDoc::OnProjectRunSequentially() {
  // Start would refuse during a run as well, but by then the starting addresses would have been
  // disabled under it.
  if (Running || Database.StartAddresses.IsEmpty()) return;
  EnableAllStartingAddresses(FALSE);
  // Set before the Start, which does not set it itself but clears it again when nothing could be
  // started.
  Sequential = 1;
  EnableStartingAddress(static_cast<LONG>(Database.StartAddresses[0].Entry), TRUE);
  OnProjectStart();
}

// The setting is global, not part of the project, so it holds for whichever document is run.
void CZelDoc::OnProjectDepthFirst() { g_DepthFirst = g_DepthFirst ? 0 : 1; }

// ---- the thread bar --------------------------------------------------------------------------

void CZelDoc::OnThreadSlot(UINT id) {
  ShowThreadMenu(static_cast<LONG>(id) - static_cast<LONG>(ID_THREAD_SLOT0));
}

void CZelDoc::ShowThreadMenu(LONG slot) {
  if (slot < 0 || slot >= kThreadSlots) return;
  CRunHost& host = GetRunHost();
  const CByteString text = host.GetSlotText(slot);
  // An idle slot has no job to act on, so no menu opens.
  if (text == "Idle") return;
  ThreadMenuSlot = slot;
  // The job the user is looking at: another may take the slot while the
  // menu is open, and that one must not be the one stopped.
  ThreadMenuJob = g_FetchManager ? g_FetchManager->GetSerialInSlot(slot) : 0;
  // The slot and the serial number are stored before the menu opens, because the command chosen in
  // it carries neither.
  host.TrackThreadMenu(slot, text);
}

void CZelDoc::OnThreadAbortRetrieval() {
  // A serial number of 0 means that no job was noted when the menu opened.
  if (!g_FetchManager || ThreadMenuJob == 0) return;
  g_FetchManager->CloseJobInSlot(ThreadMenuSlot, ThreadMenuJob);
}
