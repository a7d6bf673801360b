// Stand-ins for the steps the engine hands over to and that come later:
// each keeps a run able to go on and to end until its real definition
// replaces it (delete the stand-in here when that lands).
//
// - EndRun: the end of a run.
// - RelinkNextQueued: relinking saved pages.
#include "engine/runhost.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"

void CZelDoc::EndRun() {
  Running = Paused = Stopping = Aborting = UserAbort = LimitAbortPosted = 0;
  Sequential = UpdatePhase = 0;
  StartRequested = UpdateOnly = QueuesPrefilled = 0;
  if (g_FetchManager) g_FetchManager->Reset();
  UpdateRunStatus();
}

BOOL CZelDoc::RelinkNextQueued(BOOL) { return FALSE; }
