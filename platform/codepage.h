// Conversion between code pages and UTF-16 (little-endian), over iconv.
// Code pages are numbered as on Windows; the ANSI and OEM code pages (0, 1)
// are UTF-8 here.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;

// The iconv name of a code page; empty when the number is unknown.
std::string CodePageName(UINT codePage);

// Decodes n bytes of the code page into UTF-16LE units (2 bytes each, in out).
// FALSE for an unknown code page or bytes that are not valid in it.
BOOL CodePageToUtf16(UINT codePage, const char* data, size_t n, std::string& out);

// Encodes `units` UTF-16LE units into the code page. A character the code page
// cannot hold, and an unpaired surrogate, becomes '?'. FALSE for an unknown
// code page.
BOOL Utf16ToCodePage(UINT codePage, const char* utf16le, size_t units, std::string& out);
