// The version word at the start of a project file and the order of the
// versions: which words are read, which are converted, which is written.
#pragma once

#include "platform/types.h"

namespace ProjectVersion {
inline constexpr DWORD Refused = 0xFEEDBEAD;      // oldest; never read
inline constexpr DWORD Old65A = 0xBABEF00D;       // 65-byte records
inline constexpr DWORD Old65B = 0xBAB0F00D;       // 65-byte records
inline constexpr DWORD Old65C = 0xBABEBABE;       // 65-byte records
inline constexpr DWORD NoNameCrcs = 0xBABECAFE;   // current layout, ends after the entries
inline constexpr DWORD NoLinkPairs = 0x0D0EE1ED;  // current layout, ends after the name CRC set
inline constexpr DWORD Current = 0xBABA1000;      // written
}  // namespace ProjectVersion

// Whether version v is older than version k: false when they are equal;
// otherwise the one met first in the table, oldest first, is the older; a v
// or k not in the table counts as older.
BOOL IsVersionBefore(DWORD v, DWORD k);
// Whether v is not one of the words the table names.
BOOL IsUnknownVersion(DWORD v);
