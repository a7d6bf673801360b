// A local file read for the dispatcher as the answer of a job that never
// had a thread: the file's bytes are the body, status 200; a file that
// cannot be read, or is empty, answers 404.
//
// A file from the spill threshold on is not held in memory: it is copied
// into the spill folder and the job carries the copy as its spill file, as
// a large download does (the copy, never the user's own file, is what
// saving moves into the project folder).
//
// User-interface thread.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

class CFetchJob;

// The file of a local-drive address (path and file as the entry holds them,
// %XX escapes decoded); empty when it names none (a NUL after decoding, an
// unknown drive).
CByteString GetLocalFileToRead(WORD drive, const char* path, const char* file);

// Fills the job's Status, ContentLength, Received and Body or SpillFile.
// spillThreshold 0 never copies.
void ReadLocalFile(const char* path, CFetchJob& job, const CByteString& spillFolder, DWORD spillThreshold);
