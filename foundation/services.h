// Small services several layers share: decimal texts, ordinal suffixes, the
// version text, the operating-system questions and two text helpers.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

// Decimal texts; a negative value gets a '-' in front. Safe on any thread.
CByteString UIntToString(UINT value);
CByteString IntToString(int value);

// "st", "nd", "rd" or "th" by the last two digits of the decimal text:
// 1, 2, 3 unless the tens digit is 1 (so 11..13 and 111 give "th").
const char* OrdinalSuffix(int number);

// "Version 1.70-SSL", for the about box and the support box.
CByteString GetVersionString();

// The program was written for two families of its first platform; Linux
// answers as the nearer one, the NT family with a current shell: it has a
// trash for deleted files and the newer settings key.
BOOL IsWindowsNT();
BOOL IsWindows9x();
BOOL HasNewShell();
const char* GetCurrentVersionKey();

UINT MinUnsigned(UINT a, UINT b);

// The offset of the last character of a NUL-terminated text; -1 for an
// empty or null text.
int StrLastChar(const char* text);
