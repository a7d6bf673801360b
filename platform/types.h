// Basic integer and flag types shared by every layer. The project files and
// records are byte-exact, so the widths here are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A time-out that never expires (milliseconds).
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Out of memory is reported everywhere by std::bad_alloc, the exception a
// failed allocation raises; code that must not fail catches it at its edge.
