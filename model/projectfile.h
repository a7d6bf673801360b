// The project file: a version word, the properties section and the
// database section, all little-endian.
//
// Written (version 0xBABA1000): the properties section (model/properties.h);
// then the host, path, file-name and MIME pools, the text store, the
// starting addresses (112-byte records, password fields zero), the URL
// entries (48-byte records in entry order), the name CRC set, the
// page-to-target and target-to-page pairs, and the pattern sets (DWORD id and
// two counted texts each).
//
// Read: that form, its two shorter forms (0xBABECAFE ends after the entries,
// 0x0D0EE1ED after the name CRC set), the record layouts of ".ncp" and
// ".ncu" files, and the oldest files of 65-byte records, which are converted
// entry by entry. Every count is checked against the bytes that remain
// before it sizes anything, every fixed-width text is cut to its field, and
// entries whose numbers lie outside their pools or whose parents are missing
// or form a cycle are repaired (marked deleted, status 731).
#pragma once

#include <functional>

#include "foundation/bytestring.h"
#include "model/oldlayouts.h"
#include "model/projectversion.h"
#include "model/urldatabase.h"
#include "platform/archive.h"
#include "platform/types.h"

// The status of an entry the load had to repair.
inline constexpr WORD kRepairedStatus = 731;

// The checksum of an entry's local name (0: none), for rebuilding the name
// CRC set of files that lack it.
using NameCrcFunction = std::function<DWORD(const CUrlEntry&)>;

// The database section. Storing writes the starting addresses without their
// passwords; write errors pass as exceptions or give FALSE.
[[nodiscard]] BOOL StoreDatabaseSection(CArchive& ar, CUrlDatabase& db);

// Loads the database section of a file of the version, in the layout its
// path's extension implies, over the (cleared) database. Entries are
// repaired (RepairEntries) before the index is built; `repaired` is raised
// by their number. The name CRC set is rebuilt with nameCrc when the file has
// none (or it cannot be read). FALSE for a short or impossible section;
// archive exceptions pass to the caller.
[[nodiscard]] BOOL LoadDatabaseSection(CArchive& ar, CUrlDatabase& db, DWORD version, RecordLayout layout,
                                       const NameCrcFunction& nameCrc, DWORD& repaired);

// Repairs entries whose host, path, file-name or MIME numbers lie outside
// their pools (the number becomes the pool's last), whose parent is neither
// -1 nor an entry, or whose parent chain runs in a cycle (one entry of each
// cycle is cut off). A repaired entry becomes a deleted root that the page
// tree does not show, with status 731. The number repaired. The table's
// index is not touched.
DWORD RepairEntries(CUrlDatabase& db);

// Older records, field by field.
void UrlEntryFromLayout1(CUrlEntry& entry, const CLayout1UrlRecord& record);
void UrlEntryFromLayout2(CUrlEntry& entry, const CLayout2UrlRecord& record);
void StartAddressFromOldLayout(CStartAddress& start, const COldStartAddress& record);

// The address exclusions of the oldest files: the field holds 36 flag bytes
// and 36 addresses of 32 bytes; each flagged, non-empty address that still
// fits becomes a line "http://" address CR LF.
CByteString ConvertOldExclusions(const char (&field)[1188]);
