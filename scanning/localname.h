// Local file names and paths of URL entries (the CUrlEntry members
// GetLocalFileName, GetLocalRelPath, GetLocalPath and CleanLocalPath are
// defined with these), and the choice of an entry's local-name variant.
//
// Nothing is stored but the variant: each call computes the texts from the
// entry, the current database's pools, the project properties and the
// current document's project folder (g_pUrlDatabase, g_pDocContext).
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

class CUrlEntry;

// Relative paths longer than this, less the length of the project file's
// path, get a generated short name.
inline constexpr int kLocalPathBudget = 248;
// What a redirect loop gives as its relative path. No file is ever saved,
// read or deleted under it: the entry's local path is empty.
inline constexpr const char* kBadRedirectPath = "err:bad_redirect";

// The entry's local-name variant, chosen now when it has none: 1 for the
// kinds whose names the applet fixes, else the first variant whose
// lower-cased relative path is not yet in the database's name checksums,
// or a generated short name (a negative variant) when that path would be
// too long. The checksum of the chosen path joins the set in every case,
// so no two entries are given one file. 0 for a placeholder (status 799).
LONG AssignLocalNameVariant(CUrlEntry& entry);

// The entry a redirect chain ends at (the entry itself when it is no
// redirect), or null when the chain loops; the loop test marks the entry
// with status 729.
CUrlEntry* GetRedirectEnd(CUrlEntry& entry);

// The checksum of a relative local path in the name set: CRC-32 from
// 0xFFFFFFFF over its lower-cased bytes.
DWORD GetLocalNameCrc(const CByteString& relativePath);
// The checksum of the entry's relative local path, for rebuilding the set
// of an older project file (CDocumentHost::LocalNameCrc). The entry is
// taken as it is stored in the table: a redirect target without a variant
// is given one, a redirect loop is marked.
DWORD GetLocalNameCrc(const CUrlEntry& entry);
