// Stand-ins for the steps the engine hands over to and that come later:
// each keeps a run able to go on and to end until its real definition
// replaces it (delete the stand-in here when that lands).
//
// - OnFetchJobDone, FinishMapProbes: the processing of finished jobs.
// - AddLinkDependency, UpdateLinkForm: found links and link dependencies.
// - EndRun: the end of a run.
// - RelinkNextQueued: relinking saved pages.
#include "engine/runhost.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"

BOOL CZelDoc::OnFetchJobDone(CFetchJob* job) {
  if (!job || job->RequestId < 0) return FALSE;
  const DWORD n = static_cast<DWORD>(job->RequestId);
  if (n >= Database.UrlTable.GetSize()) return FALSE;
  AwaitingFirstRequest = 0;
  CUrlEntry& e = Database.UrlTable[n];
  if (e.IsServerMap() && ProbesLeft > 0 && job->Url.File.HasChar('?')) {
    if (--ProbesLeft == 0) FinishMapProbes(static_cast<LONG>(n));
    return TRUE;
  }
  e.ClearFlag(UrlFlag::Queued);
  return TRUE;
}

void CZelDoc::FinishMapProbes(LONG) {}

void CZelDoc::AddLinkDependency(DWORD, DWORD) {}

void CZelDoc::UpdateLinkForm(LONG, int) {}

void CZelDoc::EndRun() {
  Running = Paused = Stopping = Aborting = UserAbort = LimitAbortPosted = 0;
  Sequential = UpdatePhase = 0;
  StartRequested = UpdateOnly = QueuesPrefilled = 0;
  if (g_FetchManager) g_FetchManager->Reset();
  UpdateRunStatus();
}

BOOL CZelDoc::RelinkNextQueued(BOOL) { return FALSE; }
