// The engine step and the dispatch of requests.
#include <cstdio>
#include <memory>

#include "engine/localfile.h"
#include "engine/runhost.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "foundation/notices.h"
#include "foundation/progress.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"

namespace {

constexpr DWORD kSpillThreshold = 65536;
// Flags that hold for one stay in a queue. DequeueUrl and DropQueuedItem clear them when an item
// leaves without being requested; a dispatched item leaves by a plain RemoveAt and keeps them, so
// a part's request can still see that its page is under way.
constexpr DWORD kPerRequestFlags =
    UrlFlag::NamesOnly | UrlFlag::KeepDateCheck | UrlFlag::Forced | UrlFlag::SizeRefused | UrlFlag::Queued;
constexpr const char* kLineLostText =
    "Project Stopped:  Your Internet connection was severed, and Netcrane QIV could not reconnect it.";

BOOL IsNetworkScheme(BYTE scheme) {
  return scheme == UrlScheme::Http || scheme == UrlScheme::Https || scheme == UrlScheme::Ftp;
}

// The probe rules work on a copy of the document's four probe fields, and StoreProbeCursor writes
// the result back. ProbeX and ProbeY both at 0 mean that no map has probes left to send.
CProbeCursor ProbeCursorOf(const CZelDoc& doc) {
  return {doc.ProbeX, doc.ProbeY, doc.ProbesLeft, doc.ProbeMap};
}

void StoreProbeCursor(CZelDoc& doc, const CProbeCursor& c) {
  doc.ProbeX = c.X;
  doc.ProbeY = c.Y;
  doc.ProbesLeft = c.Left;
  doc.ProbeMap = c.Map;
}

// The queue item leaves with its entry's per-request flags cleared, as
// DequeueUrl does, by position.
void DropQueuedItem(CZelDoc& doc, UINT position) {
  const DWORD n = doc.MainQueue.At(position);
  doc.MainQueue.RemoveAt(position);
  if (n < doc.Database.UrlTable.GetSize()) {
    CUrlEntry& e = doc.Database.UrlTable[n];
    e.ClearFlag(kPerRequestFlags);
    doc.UpdateLinkForm(static_cast<LONG>(n), e.GetCachedLinkForm());
  }
}

// The project's own referer wins over all else. A root has no page that links to it and gets none,
// which also keeps GetParent from being asked for a parent that is not there.
CByteString RefererFor(CZelDoc& doc, const CUrlEntry& e) {
  CByteString own = FieldText(doc.Properties.RefererDomain);
  if (!own.IsEmpty()) return own;
  if (e.IsRoot()) return CByteString();
  return e.GetParent()->GetUrl();
}

BOOL IsUsableEntry(const CZelDoc& doc, DWORD n) { return n < doc.Database.UrlTable.GetSize(); }

}  // namespace

// ---- queue access -------------------------------------------------------------------

CUrlEntry* CZelDoc::GetQueuedUrl(UINT position) {
  // Null just for an empty table. A position past the queue's end, or a queued number that names
  // no entry, gives entry 0 instead, so callers get a valid pointer but not proof that the
  // position exists.
  CUrlTable& table = Database.UrlTable;
  if (table.IsEmpty()) return nullptr;
  const DWORD n = position < MainQueue.GetSize() ? MainQueue.At(position) : 0;
  return &table[n < table.GetSize() ? n : 0];
}

CByteString CZelDoc::GetQueuedServerName(UINT position) {
  const CUrlEntry* e = GetQueuedUrl(position);
  return CByteString(e ? e->GetHost() : "");
}

const char* CZelDoc::GetServerKeyName(DWORD key) const {
  return key < Database.HostPool.GetSize() ? Database.HostPool.GetAt(key) : "";
}

// Finds the item by entry number in the chosen queue. Outside a run, or when the entry is not in
// that queue, it returns FALSE and leaves the flags untouched.
BOOL CZelDoc::DequeueUrl(DWORD entry, BOOL mainQueue) {
  if (!Running) return FALSE;
  CEntryQueue& queue = mainQueue ? MainQueue : UpdateQueue;
  const int position = queue.Find(entry);
  if (position < 0) return FALSE;
  queue.RemoveAt(static_cast<UINT>(position));
  if (entry < Database.UrlTable.GetSize()) {
    CUrlEntry& e = Database.UrlTable[entry];
    e.ClearFlag(kPerRequestFlags);
    UpdateLinkForm(static_cast<LONG>(entry), e.GetCachedLinkForm());
  }
  return TRUE;
}

// ---- request values ---------------------------------------------------------------------

void CZelDoc::BuildEntryRequest(DWORD entry, DWORD minSize, DWORD maxSize, CFetchRequest& r) {
  // No range check here: the caller has already made sure that the number lies in the table.
  CUrlEntry& e = Database.UrlTable[entry];
  // A forced entry lifts the project's restrictions: it may be other than a page, and it is
  // fetched whatever its date unless KeepDateCheck is set too.
  const BOOL forced = e.HasFlag(UrlFlag::Forced);
  r.Url = e.GetUrlParts();
  r.ServerAddress = e.GetCachedAddress();
  r.NotifyWindow = GetRunHost().GetMainFrame();
  r.Slot = -1;
  r.RequestId = static_cast<LONG>(entry);
  r.OnlyPages = (e.HasFlag(UrlFlag::SizeRefused) || e.HasFlag(UrlFlag::NamesOnly)) && !forced;
  r.Referer = RefererFor(*this, e);
  r.UserAgent = Properties.GetUserAgent();
  // Without a loaded copy there is nothing to compare with, so the time stays empty and the whole
  // file is asked for. The same goes for a forced entry without KeepDateCheck.
  r.IfModifiedSince =
      e.IsLoaded() && (!forced || e.HasFlag(UrlFlag::KeepDateCheck)) ? e.Modified.Get() : CTimeStamp();
  r.MinSize = minSize;
  r.MaxSize = maxSize;
  r.Account = e.GetAccount();
  r.Password = e.GetPassword();
  r.MapProbeX = r.MapProbeY = 0;
  const CUrlEntry* parent = e.GetParent();
  // The parts of a page that is loaded or on its way are exempt from the project's date window;
  // otherwise a new page could end up without its older images. The parent is read just for page
  // parts, which must therefore have one.
  const BOOL partOfKnownPage = e.IsPagePart() && (parent->IsLoaded() || parent->HasFlag(UrlFlag::Queued));
  r.NotBefore = partOfKnownPage ? CTimeStamp() : Properties.DateNotBefore;
  r.NotAfter = partOfKnownPage ? CTimeStamp() : Properties.DateNotAfter;
  r.Post = e.HasFlag(UrlFlag::PostRequest);
  r.FormData.RemoveAll();
  // A post without stored data still goes out as a post, with empty form data.
  if (r.Post) {
    auto found = FormData.find(entry);
    if (found != FormData.end()) r.FormData = found->second;
  }
  const CByteString cookies = BuildCookieHeader(r.Url, CookieJar);
  r.ExtraHeaders =
      BuildExtraHeaderLines(Properties.ExtraHeaders, cookies, r.Url.GetUrl(), r.Url.File, r.Url.Host);
  r.SpillFolder = GetProjectFolder();
  r.SpillFolder += "ncptmp";
  r.SpillThreshold = kSpillThreshold;
  // A project's 0 times every job out at the sweep; the pace needs a period.
  r.IdleTimeout = Properties.IdleTimeout != 0 ? Properties.IdleTimeout : 1;
}

void CZelDoc::BuildProbeRequest(DWORD map, CFetchRequest& r) {
  CUrlEntry& e = Database.UrlTable[map];
  const LONG step = Properties.MapProbeStep;
  const CProbeCursor probes = ProbeCursorOf(*this);
  r.Url = e.GetUrlParts();
  // Server-side image maps take the click as a query of column and row: ProbeX 40 and ProbeY 25
  // ask for "?40,25" after the map's own address.
  char point[32];
  std::snprintf(point, sizeof point, "?%ld,%ld", static_cast<long>(ProbeX), static_cast<long>(ProbeY));
  r.Url.File += point;
  r.ServerAddress = e.GetCachedAddress();
  r.NotifyWindow = GetRunHost().GetMainFrame();
  r.Slot = -1;
  r.RequestId = static_cast<LONG>(map);
  r.OnlyPages = FALSE;
  r.Referer = RefererFor(*this, e);
  r.UserAgent = Properties.GetUserAgent();
  r.IfModifiedSince = CTimeStamp();
  r.MinSize = 0;
  r.MaxSize = 1;
  r.Account = e.GetAccount();
  r.Password = e.GetPassword();
  // These are the probe's column and row in the grid, not its pixel position. DispatchNextRequest
  // sizes ProbeGrid by the same step, so an answer can be filed under them.
  r.MapProbeX = ProbeColumn(probes, step);
  r.MapProbeY = ProbeRow(probes, step);
  r.NotBefore = r.NotAfter = CTimeStamp();
  r.Post = FALSE;
  r.FormData.RemoveAll();
  r.ExtraHeaders.RemoveAll();
  r.SpillFolder.RemoveAll();
  r.SpillThreshold = 0;
}

// ---- the engine step -------------------------------------------------------------------

BOOL CZelDoc::EngineTick() {
  RunOwner.Check();
  // Idle passes of the top-level loop only: inside a nested pump (a modal
  // box, a progress box) the document may be in the middle of something.
  if (CMessageLoop* loop = CMessageLoop::Current(); loop && loop->Depth() > 1) return FALSE;
  BOOL active = FALSE;
  // Handled ahead of the Running and Paused test, so a deferred command takes effect in a paused
  // run too. The field is cleared before the call; cleared afterwards, it would wipe out a command
  // deferred from inside this one.
  if (const UINT id = DeferredRunCommand) {
    DeferredRunCommand = 0;
    OnRunCommand(id);
    active = TRUE;
  }
  if (!Running || Paused) return active;
  CRunHost& host = GetRunHost();
  const CEngineClock& clock = host.GetClock();
  CFetchManager* manager = g_FetchManager;

  // The end of a phase: no entry job busy, no scan pending, nothing queued.
  if (!manager || manager->GetLoad(FALSE) == 0) {
    // Scans can still add entries, so the phase is not over while one is pending, even with an
    // empty queue.
    if (PendingScans != 0) {
      SetStatusTextF("Parsing HTML files (%i) ...", PendingScans);
    } else if (MainQueue.IsEmpty() && ProbeX == 0 && ProbeY == 0) {
      if (!UpdateQueue.IsEmpty()) {
        // The update queue waits until the main queue has run dry, then becomes the main queue as
        // a whole.
        MainQueue.TakeFrom(UpdateQueue);
        UpdatePhase = 1;
        UpdateRunStatus();
        active = TRUE;
      } else if (Sequential) {
        TakeNextSequentialAddress();
        active = TRUE;
      } else {
        // Returns at once: EndRun pumps messages and may reload the project, so nothing read
        // earlier in this step can be relied on afterwards.
        EndRun();
        return TRUE;
      }
    }
  }

  const CTimeStamp now = clock.Now();
  if (Properties.AutoSave && IsAutoSaveDue(now, LastAutoSave, Properties.AutoSaveInterval)) {
    // Set before the save, so a save that fails is tried again after the next interval and not on
    // every step.
    LastAutoSave = now;
    SaveProject();
  }
  // Placed after the phase check, so a run being aborted or stopped still reaches EndRun once its
  // busy jobs have drained, while no new work goes out.
  if (Aborting || Stopping) return active;

  // At most one background relink per step, and with four scans pending none is started. With
  // nothing left to fetch, the queued pages wait for the pass at the end of the run.
  if (PendingScans < 4 && !MainQueue.IsEmpty() && !RelinkQueue.IsEmpty() && RelinkNextQueued(TRUE))
    active = TRUE;

  if (IsSweepDue(now, LastSweep)) {
    LastSweep = now;
    // Time-outs are measured on the monotonic clock, so setting the computer's clock does not
    // expire running jobs.
    if (manager) manager->CheckTimeouts(clock.MonotonicSeconds(), Properties.IdleTimeout, TRUE);
    const DWORD minimum = host.GetFreeSpaceMinimumMB();
    // A minimum of 0 turns the check off before the disk is asked.
    if (minimum != 0 && IsBelowFreeSpaceMinimum(host.GetFreeSpace(GetProjectFolder().GetText()), minimum)) {
      StopFreeSpace = 1;
      LimitAbortPosted = 1;
      PostRunCommand(ID_PROJECT_ABORT);
      active = TRUE;
    }
  }

  if (IsTimeLimitReached(now, RunStartTime, RunTimeLimit)) {
    // The flags tell the end of the run why it ended. Without LimitAbortPosted the posted abort
    // would be reported as the user's own.
    LimitAbortPosted = 1;
    StopTimeLimit = 1;
    PostRunCommand(ID_PROJECT_ABORT);
    return TRUE;
  }

  if (ProbeX == 0 && ProbeY == 0 && MainQueue.IsEmpty()) return active;
  const LONG load = manager ? manager->GetLoad(Properties.OverloadProtection ? TRUE : FALSE) : 0;
  // Pending scans are weighed along with busy jobs, so pages do not arrive faster than they are
  // parsed.
  if (!HasDispatchRoom(load, Properties.ThreadCount, PendingScans)) return active;
  if (DispatchNextRequest()) active = TRUE;
  return active;
}

// Works through the start addresses one at a time by looking for the first enabled one. With three
// addresses and the second enabled, it disables the second, enables the third and queues its
// files. Called again, it finds the third enabled with none after it and clears Sequential.
void CZelDoc::TakeNextSequentialAddress() {
  CVector<CStartAddress>& starts = Database.StartAddresses;
  const UINT count = starts.GetSize();
  for (UINT i = 0; i < count; ++i) {
    const DWORD n = starts[i].Entry;
    if (n >= Database.UrlTable.GetSize() || Database.UrlTable[n].HasFlag(UrlFlag::Disabled)) continue;
    // Leaves before starts[i + 1] could reach past the end of the list.
    if (i + 1 == count) break;
    EnableStartingAddress(static_cast<LONG>(n), FALSE);
    EnableStartingAddress(static_cast<LONG>(starts[i + 1].Entry), TRUE);
    BOOL network = FALSE;
    ScanForFilesToRetrieve(network);
    return;
  }
  // The last address is done, or none is enabled any more (disabled by the
  // user meanwhile): the next step ends the run.
  Sequential = 0;
}

// ---- dispatch -------------------------------------------------------------------------------

BOOL CZelDoc::DispatchNextRequest() {
  if (!Running) return FALSE;
  // A map being explored goes ahead of the queue: its probes leave one per step until the cursor
  // is back at 0.
  if (ProbeX != 0 && ProbeY != 0) return SendMapProbe();
  if (MainQueue.IsEmpty()) return FALSE;
  CRunHost& host = GetRunHost();
  const CEngineClock& clock = host.GetClock();
  CFetchManager* manager = g_FetchManager;

  // The item: the back, or with dispersal the one nearest the back whose
  // server was not requested last and has no busy job.
  const int chosen = MainQueue.ChooseNext(Properties.DomainDispersed, [&](DWORD key) {
    const char* name = GetServerKeyName(key);
    return LastServer == name || (manager && manager->IsHostBusy(name)) ? TRUE : FALSE;
  });
  const UINT position = static_cast<UINT>(chosen);
  const DWORD n = MainQueue.At(position);
  if (!IsUsableEntry(*this, n)) {
    // A number that names no entry has nothing to request.
    MainQueue.RemoveAt(position);
    return TRUE;
  }
  CUrlEntry& e = Database.UrlTable[n];
  const CByteString server(e.GetHost());

  const DWORD tick = clock.TickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it is 0x200, or 512 ms.
  const DelayDecision delay =
      DecideRequestDelay(server == LastServer.GetText(), manager ? manager->GetLoad(FALSE) : 0,
                         Properties.DelayAllServers, tick - LastRequestTick, Properties.RequestDelay);
  if (delay != DelayDecision::Dispatch) {
    if (delay == DelayDecision::WaitAndShow) SetStatusText("Delaying consecutive requests to same server...");
    // The item stays queued, and FALSE ends the idle passes, so the delay is waited out asleep and
    // the item is tried again at the next wake-up.
    return FALSE;
  }

  // The entry may have been disabled after it was queued. TRUE brings another pass, which looks at
  // the next item.
  if (!e.IsEnabled() && !e.HasFlag(UrlFlag::Forced)) {
    DropQueuedItem(*this, position);
    return TRUE;
  }

  const BOOL local = e.IsLocalFile();
  BOOL requestStarted = TRUE;
  if (!local) {
    // Until a first request has got through, a single one is let out. The first step finds
    // AwaitingFirstRequest 0, sends, and sets it below; later steps stop at the return until the
    // manager reports RequestStarted, which clears the flag and opens the way for the rest.
    requestStarted = manager && manager->RequestStarted.load();
    if (requestStarted && AwaitingFirstRequest) AwaitingFirstRequest = 0;
    if (AwaitingFirstRequest) return FALSE;
    // The order matters because the last call acts: a reconnection is attempted just for a dial-up
    // run whose line has dropped. If it fails, the item stays in the queue.
    if (host.UsesDialup() && host.LineNeedsReconnect() && !host.ReestablishConnection()) {
      PostRunCommand(ID_PROJECT_ABORT);
      StopLineLost = 1;
      LimitAbortPosted = 1;
      ReportRunEnd(kLineLostText, TRUE, FALSE, 1);
      return FALSE;
    }
  }

  if (local) {
    // The item leaves first: processing the answer may queue entries and
    // move the positions.
    MainQueue.RemoveAt(position);
    DispatchLocalFile(n);
    return TRUE;
  }
  if (!IsNetworkScheme(e.Scheme)) {
    MainQueue.RemoveAt(position);
    return TRUE;
  }

  // Local files and unknown schemes have returned by now, so they do not start the delay between
  // requests.
  LastRequestTick = tick;
  if (e.IsServerMap()) {
    // The document has one probe cursor and one ProbeGrid, so a second map stays queued until the
    // first one's answers are in.
    if (ProbesLeft != 0) return FALSE;  // another map's answers are awaited
    CProbeCursor probes;
    if (!StartMapProbes(probes, Properties.MapProbeStep, static_cast<LONG>(n))) {
      // No grid can be made (a damaged step): the map leaves, unexplored.
      DropQueuedItem(*this, position);
      return TRUE;
    }
    StoreProbeCursor(*this, probes);
    const LONG step = Properties.MapProbeStep;
    // Drops the answers of the previous map before the grid is laid out as columns of rows for
    // this one.
    ProbeGrid.Free();
    ProbeGrid.SetSize(static_cast<UINT>(ProbeColumns(step)));
    for (CVector<CByteString>& column : ProbeGrid) column.SetSize(static_cast<UINT>(ProbeRows(step)));
    // The map itself is not requested. The stored cursor makes the following steps send its probes
    // through SendMapProbe.
    MainQueue.RemoveAt(position);
    return TRUE;
  }

  DWORD minSize = 0, maxSize = 0;
  CheckSizeLimits(static_cast<LONG>(n), minSize, maxSize);
  // A forced entry is fetched whatever its size.
  if (e.HasFlag(UrlFlag::Forced)) minSize = maxSize = 0;
  // Remembered for the next choice: the request delay and the dispersal of servers both compare
  // against it.
  LastServer = e.GetHost();
  CFetchRequest request;
  BuildEntryRequest(n, minSize, maxSize, request);
  MainQueue.RemoveAt(position);
  // Waiting for the first request only makes sense once one is out: a
  // request the manager refused would leave the run waiting for ever.
  if (manager && manager->GetFile(request) && !requestStarted) AwaitingFirstRequest = 1;
  return TRUE;
}

BOOL CZelDoc::SendMapProbe() {
  // The map has gone from the table, so the cursor is reset; left standing, it would block the
  // queue, as probes are sent first.
  if (ProbeMap < 0 || !IsUsableEntry(*this, static_cast<DWORD>(ProbeMap))) {
    ProbeX = ProbeY = 0;
    ProbeMap = -1;
    return TRUE;
  }
  // Kept apart because the cursor is stored anew before FinishMapProbes needs the number.
  const LONG map = ProbeMap;
  CFetchRequest request;
  BuildProbeRequest(static_cast<DWORD>(map), request);
  const BOOL sent = g_FetchManager && g_FetchManager->GetFile(request);
  // The cursor moves on whether or not the probe went out, so a refused one is not repeated for
  // ever. If the last awaited probe is refused, ProbesLeft falls from 1 to 0 and the map is
  // finished here, as no answer will come to do it.
  CProbeCursor probes = ProbeCursorOf(*this);
  AdvanceMapProbe(probes, Properties.MapProbeStep);
  StoreProbeCursor(*this, probes);
  // A probe that never went out has no answer to wait for.
  if (!sent && ProbesLeft > 0 && --ProbesLeft == 0) FinishMapProbes(map);
  return TRUE;
}

// Reads the file at once on this thread and passes the job to OnFetchJobDone, so a local file
// takes the same path as a network answer. The job is owned here and ends with this call.
void CZelDoc::DispatchLocalFile(DWORD entry) {
  const CUrlEntry& e = Database.UrlTable[entry];
  CFetchRequest values;
  values.Url = e.GetUrlParts();
  values.NotifyWindow = GetRunHost().GetMainFrame();
  values.Slot = 65535;
  values.RequestId = static_cast<LONG>(entry);
  auto job = std::make_unique<CFetchJob>(g_FetchManager, values);
  job->Slot = 65535;
  CByteString spill = GetProjectFolder();
  // Without a project folder the string stays empty, so no relative "ncptmp" folder comes into
  // use.
  if (!spill.IsEmpty()) spill += "ncptmp";
  ReadLocalFile(GetLocalFileToRead(e.Port, e.GetPath(), e.GetFileName()).GetText(), *job, spill,
                kSpillThreshold);
  // The entry reference must not be used after this call, as processing the answer may add entries
  // and move the table.
  OnFetchJobDone(job.get());
  // A copy the processing left in the spill folder is not kept.
  if (!spill.IsEmpty() && job->SpillFile.StartsWith(spill.GetText()))
    std::remove(DiskPath(job->SpillFile.GetText()).c_str());
}
