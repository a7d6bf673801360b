// The sentences that say why a file was not retrieved. Each completes the
// text "This file was not retrieved by %s, because" of the pages and
// messages that stand in for such files.
#pragma once

#include "platform/types.h"

// The support mail address named by the unknown-error sentence; a setting
// of the build.
#ifndef NETCRANE_SUPPORT_MAIL
#define NETCRANE_SUPPORT_MAIL "support@netcrane.invalid"
#endif

// The sentence for an entry: deleted first, then disabled, then 409..499
// and 500..599 by class, then the status's own sentence; every other status
// (0, 2xx, 3xx, 400, 720, 724..726, 730, 733..798, 800 and above) gives the
// default sentence. A constant text.
const char* GetReasonSentence(WORD status, BOOL deleted, BOOL enabled);
