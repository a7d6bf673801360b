// The engine's share of the idle passes of the user-interface thread.
//
// The engine has no thread: while a run goes, every idle pass of the loop's
// top level runs one engine step, and the main frame's timer 1 wakes the
// loop every 250 ms so that steps keep coming when nothing else happens.
// Idle passes follow the framework's count rule (platform/messages.h): they
// go on while the handler asks for more and start again after the next
// message. The engine asks for another pass exactly when its step did
// something, so:
// - after a finished job (its message restarts the passes) the passes go on
//   step after step, one request each, until every free slot is refilled or
//   nothing more can be dispatched;
// - when nothing can be dispatched (all slots busy, the per-server delay,
//   the wait for the first request, paused) the passes stop and the thread
//   sleeps until a worker's message or timer 1.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"

class CZelDoc;

// One engine step of the document when a run is going; TRUE when the step
// asks for another idle pass.
BOOL RunEngineIdle(CZelDoc* doc);

// An idle handler for a loop that has nothing else to do when idle (tests,
// tools): the framework's rule combined with the engine's, for the current
// document.
class CEngineIdleHandler : public CIdleHandler {
 public:
  BOOL OnIdle(LONG count) override;
};
