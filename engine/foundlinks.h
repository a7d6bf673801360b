// Found-link intake and link dependencies (CZelDoc::ProcessFoundLink,
// OnPageScanDone, AddLinkDependency and UpdateLinkForm in model/zeldoc.h),
// and the record of the page scans started for freshly retrieved pages and
// for background relinks.
//
// The dependencies (page, target) are kept twice: sorted by page in
// CZelDoc::LinkDependencies and by target in CZelDoc::LinkDependents, so
// that settling one target touches only the pairs that name it.
//
// A page whose own scan is still running never joins the relink queue: it
// waits in CZelDoc::RelinkAfterScan until the scan has saved the new copy,
// so a background relink can neither overwrite that copy nor leave it with
// the links of the old one. A relink that answers a link to a target still
// to be retrieved makes its page wait for that target the same way.
//
// User-interface thread only.
#pragma once

#include "platform/types.h"

class CPageScanner;
class CZelDoc;

// A scan of a freshly retrieved page, or a background relink, begins
// (before its thread starts): it is recorded, and the page leaves the
// relink queue until the scan is done.
void BeginFreshPageScan(CZelDoc& doc, const CPageScanner* scanner);
// The scan has ended (its WM_SCAN_DONE, or its thread could not start): a
// page held back for it goes to the relink queue once no other scan of it
// runs. FALSE for a scanner that was not recorded.
BOOL EndFreshPageScan(CZelDoc& doc, const CPageScanner* scanner);
// A recorded scan of the page is running.
BOOL IsPageBeingScanned(const CZelDoc& doc, LONG page);
// Records that the page waits for the target, whatever the link settings.
void RecordLinkDependency(CZelDoc& doc, DWORD page, DWORD target);
