/*
 * Runs one engine step for each idle pass while a run is going.
 */
#include "engine/engineidle.h"

#include "model/zeldoc.h"

BOOL RunEngineIdle(CZelDoc* doc) {
  if (!doc || !doc->Running) return FALSE;
  return doc->EngineTick();
}

BOOL CEngineIdleHandler::OnIdle(LONG count) {
  const BOOL framework = CIdleHandler::OnIdle(count);
  // Called ahead of the || below, which would skip the step whenever the framework returns TRUE.
  const BOOL engine = RunEngineIdle(g_pDoc);
  return framework || engine ? TRUE : FALSE;
}
