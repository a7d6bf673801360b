// Status setting and the content-type guess of finished jobs. The queue
// operations themselves are members of the project document (EvaluateUrl,
// ShouldQueue, QueueUrl, CheckSizeLimits, AssignLocalNameVariant,
// SetUrlMimeType; engine/queues.cpp). User-interface thread only.
#pragma once

#include "model/urlentry.h"
#include "network/fetchjob.h"
#include "platform/types.h"

// Stores a status code by the entry's rules and gives it back: a code equal
// to the status changes nothing; 724, 718 and 719 are always stored; any
// other code replaces only an untried status or one of 300 or more, so a
// reason never replaces a retrieved file's 2xx status. UrlFlag::RobotsExcluded
// follows the stored status: set with 715, cleared with any other.
WORD SetUrlStatus(CUrlEntry& entry, WORD code);

// Corrects the content type of a finished job: a script entry's is
// "application/x-javascript"; otherwise a body that begins with a GIF,
// JPEG, PNG, BMP or PDF signature names its type; else the job keeps its own.
void GuessJobMimeType(CFetchJob& job, const CUrlEntry& entry);
