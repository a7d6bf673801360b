// Saving retrieved files (CZelDoc::SaveRetrievedFile in model/zeldoc.h): the
// normalisation of a page before it is written and the file operations that
// replace a saved copy only once the new one is complete.
//
// User-interface thread only; the writes themselves may be left to a thread
// of their own (CZelDoc::FinishPendingSaves).
#pragma once

#include <cstdint>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "platform/types.h"

// Before a page is saved: a leading "saved from" comment goes; a text with
// no html, DOCTYPE or (in its first 1024 bytes) xml start gets "<html>" in
// front; with addMetaTag, unless it holds one already, a tag with the
// page's address and retrieval time goes right after its head tag (a tag
// named head exactly, not header), or in a head element of its own right
// after its html tag.
void NormalizeSavedPage(CByteString& text, const CByteString& url, CTimeStamp retrieved, BOOL addMetaTag);

// The tag NormalizeSavedPage puts into a page: the address with every '"'
// written as "%22", the time in UTC.
CByteString MakeAddressMetaTag(const CByteString& url, CTimeStamp retrieved);

class CZelDoc;

// The entry's last save handed to the writer thread is done (and every one
// before it): what reads the saved copy back waits for this.
void FinishPendingSave(CZelDoc& doc, LONG entry);

// Writes the bytes to a new temporary file in the path's folder and renames
// it over the path. FALSE, with whatever was at the path untouched and no
// temporary file left, when anything fails. With a scratch folder on the
// same file system (made when missing), the new file gets its temporary
// name there: a process killed before the rename leaves it there, not
// beside the path. The regular file it replaces is then left there in its
// place, and the next replacement there writes over it instead of making a
// new file.
[[nodiscard]] BOOL WriteFileReplacing(const char* path, const char* data, UINT size,
                                      const char* scratchFolder = nullptr);

// Moves the file to the path, replacing what is there: renamed when both lie
// on one file system, else copied into a temporary file in the path's folder
// that is then renamed over it. FALSE, with the path untouched, on failure.
BOOL MoveFileReplacing(const char* from, const char* to);

// The size of a regular file, 0 when there is none (64-bit).
std::uint64_t GetRegularFileSize(const char* path);

// The file's last-write time; FALSE when it cannot be set.
BOOL SetFileWriteTime(const char* path, CTimeStamp time);
