// The main frame's message target: where fetch jobs, page scans, the engine
// and other instances' requests are sent and posted. An empty handle (a
// closed target) while there is none. Safe on any thread.
#pragma once

#include "platform/messages.h"

CTargetRef GetMainFrameTarget();
// Set by the main frame when it is created, emptied when it goes.
void SetMainFrameTarget(const CTargetRef& target);
