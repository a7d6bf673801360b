// The client-side form of a server-side image map: the answers to probes
// over a grid of points become rectangular AREA elements.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "platform/types.h"
#include "scanning/foundlinkintake.h"

// Column by column, each a column of cells; a cell holds the address the
// probe at its centre led to, or nothing.
using CProbeGrid = CVector<CVector<CByteString>>;

// The AREA list of the grid, whose cells are s by s pixels: every cell that
// holds an address starts a rectangle as wide as the run of equal cells in
// its row and as high as the rows whose whole stretch is equal; its cells
// are emptied. Each rectangle's address is reported as a link of the page
// `pageEntry` (resolved against its address). The grid is left empty.
CByteString BuildAreaList(CProbeGrid& grid, int step, const CUrlParts& pageAddress, LONG pageEntry,
                          CFoundLinkIntake& intake);

// Keeps the list in the text store (NUL-terminated texts one after the
// other): in place of item `target` when there is such an item, so that the
// other items keep their numbers, else as a new item. Gives the item number.
LONG StoreAreaList(CByteString& textStore, LONG target, const CByteString& areas);

// Both: the list of the grid stored for the map whose text item is `target`.
void BuildClientImageMap(CProbeGrid& grid, int step, const CUrlParts& pageAddress, LONG pageEntry,
                         LONG& target, CByteString& textStore, CFoundLinkIntake& intake);
