// The 8.3 short form of a path. Linux file systems keep no short names, so
// the short form of an existing file or folder is its path as given, and a
// path that does not exist has none.
#pragma once

#include <string>

// Paths of this length or more have no short form (the platform's buffer).
inline constexpr std::size_t kShortPathLimit = 520;

// True, with `shortPath` set, when the path (either separator) names an
// existing file or folder and is shorter than kShortPathLimit.
bool GetShortPathName(const std::string& path, std::string& shortPath);
