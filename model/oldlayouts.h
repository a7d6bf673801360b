// Record layouts of older project files, read only to convert them: the URL
// records of ".ncp" files (layout 1) and ".ncu" files (layout 2), their
// starting addresses, and the 65-byte records of the oldest project files.
#pragma once

#include <type_traits>

#include "platform/types.h"

#pragma pack(push, 1)

// Layout 1 URL record (".ncp").
struct CLayout1UrlRecord {
  BYTE Scheme;       //  0
  WORD HostNo;       //  1
  WORD PathNo;       //  3
  WORD FileNo;       //  5
  WORD Port;         //  7
  BYTE LinkKind;     //  9
  WORD Parent;       // 10 0xFFFF = none
  LONG NameVariant;  // 12
  WORD Status;       // 16
  WORD MimeNo;       // 18
  DWORD Size;        // 20
  LONG Retrieved;    // 24
  BYTE Unused28[6];  // 28
  WORD ChildCount;   // 34
  WORD Target;       // 36 0xFFFF = none
  LONG Modified;     // 38
  DWORD Flags;       // 42
};

// Layout 2 URL record (".ncu").
struct CLayout2UrlRecord {
  BYTE Scheme;       //  0
  WORD HostNo;       //  1
  DWORD PathNo;      //  3
  DWORD FileNo;      //  7
  WORD Port;         // 11
  BYTE LinkKind;     // 13
  DWORD Parent;      // 14 0x40000 = none
  LONG NameVariant;  // 18
  WORD Status;       // 22
  WORD MimeNo;       // 24
  DWORD Size;        // 26
  LONG Retrieved;    // 30
  BYTE Unused34[6];  // 34
  WORD ChildCount;   // 40
  DWORD Target;      // 42 0x40000 = none
  LONG Modified;     // 46
  DWORD Flags;       // 50
};

// Starting address of layouts 1 and 2.
struct COldStartAddress {
  BYTE Reserved;        //   0
  BYTE Mode;            //   1
  DWORD Entry;          //   2
  char Account[64];     //   6
  char Password[64];    //  70
  char Title[64];       // 134
  BYTE Unused198[64];   // 198
  WORD Depth;           // 262
  WORD ExternalDepth;   // 264
  LONG LastRun;         // 266
  char Reserved2;       // 270
  BYTE Unused271[119];  // 271
};

// The record of the oldest files (versions 0xBABEF00D, 0xBAB0F00D, 0xBABEBABE).
struct COldUrlEntry {
  BYTE Scheme;         //  0
  DWORD HostNo;        //  1 in this file's host pool
  DWORD PathNo;        //  5
  DWORD FileNo;        //  9
  WORD Port;           // 13
  BYTE OldType;        // 15 0..11
  DWORD StartAddress;  // 16 number of the starting address of a root
  LONG Parent;         // 20 record number, -1 for a root
  BYTE Enabled;        // 24
  BYTE Unused25[3];    // 25
  WORD Status;         // 28
  WORD MimeNo;         // 30 in this file's MIME pool
  DWORD Size;          // 32
  LONG Time;           // 36
  BYTE Unused40[8];    // 40
  BYTE KeywordsFound;  // 48
  BYTE Unused49[16];   // 49
};

#pragma pack(pop)

static_assert(sizeof(CLayout1UrlRecord) == 46 && sizeof(CLayout2UrlRecord) == 54);
static_assert(sizeof(COldStartAddress) == 390 && sizeof(COldUrlEntry) == 65);
static_assert(std::is_trivially_copyable_v<COldUrlEntry> && std::is_trivially_copyable_v<COldStartAddress>);

inline constexpr WORD kLayout1None = 0xFFFF;
inline constexpr DWORD kLayout2None = 0x40000;

// The link kind of an old record type: 0..11 map to 1, 2, 3, 4, 5, 0, 6, 0,
// 7, 8, 11, 0; anything else to 0.
BYTE OldLinkKind(BYTE oldType);

// How the database section lays out its records, by the file's extension
// (lower-cased): "ncp" layout 1, "ncu" layout 2, anything else the current.
enum class RecordLayout : BYTE { Current = 0, Layout1 = 1, Layout2 = 2 };
RecordLayout RecordLayoutOfPath(const char* path);
