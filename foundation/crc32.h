// CRC-32 of the local-name set: reflected, polynomial 0xEDB88320, no final
// inversion. The values are stored in project files, so they never change.
#pragma once

#include "platform/types.h"

// The CRC of `length` bytes started from `start` (callers use 0xFFFFFFFF).
// 0 for no bytes; a result of 0 or 0xFFFFFFFF is given as 1, so the CRC of
// real data never takes those two values.
DWORD Crc32Update(const void* bytes, UINT length, DWORD start);
