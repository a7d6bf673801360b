// Relinking saved pages (the CZelDoc members in model/zeldoc.h, defined in
// engine/relink.cpp): a saved copy is read back, scanned again with its
// address markers, each link given its target's current text, and written
// back. No page is ever requested again for it.
//
// User-interface thread only.
#pragma once

#include "platform/types.h"
#include "resources/ids.h"

class CZelDoc;

// Project > Relink all files.

// How often the passes poll their progress box (which also pumps): the
// end-of-run pass once per 32 pages, Relink all files once per 4 entries.
inline constexpr DWORD kUpdatePollEvery = 32;
inline constexpr DWORD kRelinkAllPollEvery = 4;

// A pass counts down what is left; it polls after an item when the count
// before lowering it was a multiple of the interval (so never after the
// last item of a count that is not one).
constexpr BOOL IsRelinkPollPoint(DWORD leftBefore, DWORD every) { return leftBefore % every == 0; }

// The pages still on the relink queue when a run's work is done, relinked
// as the end-of-run pass relinks them but on scan threads, several at once;
// the pass then finds them done. A page the pass would not relink stays on
// the queue, and one whose scan cannot start is left to the pass.
void RelinkQueueOnScanThreads(CZelDoc& doc);
