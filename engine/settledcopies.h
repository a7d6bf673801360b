// Saved pages that the end-of-run relink pass can leave as they are
// (CZelDoc::SettledCopies): their copy was written in this run from answers
// that cannot have changed since.
//
// An answer is settled when it was made from the link alone, or from an
// entry whose outcome was known (answered, not queued, not a redirect, a
// server-side map or an applet resource) and written as answered (not held in
// a script). A page's copy is settled when a completed rewriting scan wrote
// it, every answer of that scan was settled, and the write was done.
//
// What an answer reads of its entry (the record, less the size, the count of
// children and the relinked mark, which no answer reads) is taken as the
// entry's answer state the first time it is answered, and compared each time
// it is answered again in a scan that is still settled; so is the page's own
// state when its copy is written, and the settings that answers are made
// from. The pass compares them all
// once more before it leaves any copy alone. Any difference voids every
// settled copy of the run: the pass then relinks every page, as it would
// without this.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/types.h"

class CZelDoc;
class CFoundLink;
class CPageScanner;
class CUrlEntry;

// The answer of a link made from its own address, whatever any entry holds.
inline constexpr LONG kAnsweredByAddress = -2;

// Whether this run keeps settled copies: the end-of-run pass relinks every
// saved page with these settings.
BOOL KeepsSettledCopies(const CZelDoc& doc);
// Forgets everything of the run before; takes the run's settings.
void BeginSettledCopies(CZelDoc& doc);
// After the answer to a link of a scan: `by` is the entry whose state made
// the answer, kAnsweredByAddress, or -1 when the answer may still change.
void NoteLinkAnswer(CZelDoc& doc, const CFoundLink& link, LONG by);
// At the end of a scan: whether every answer it gave was settled and it
// rewrote the whole text; the scanner is forgotten.
BOOL TakeScanSettled(CZelDoc& doc, const CPageScanner& scanner);
// The copy of the entry was written (or found to be there) from settled
// answers, or (FALSE) from anything else.
void NoteCopyWritten(CZelDoc& doc, LONG entry, BOOL settled);
// The entry's copy on disk is not the one its last save was given.
void ForgetSettledCopy(CZelDoc& doc, LONG entry);
// Whether every state taken still holds (it voids the copies when one does
// not); the pass asks before it leaves copies alone.
BOOL SettledCopiesHold(CZelDoc& doc);
// Whether the end-of-run pass may leave the entry's copy alone (after
// SettledCopiesHold gave TRUE; cheap).
BOOL IsCopySettled(const CZelDoc& doc, DWORD entry);

// The state of the entry that answers read: equal states give equal
// answers. Never 0.
std::uint64_t EntryAnswerState(const CUrlEntry& e);
