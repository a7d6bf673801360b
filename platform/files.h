// File-system queries that need more than the standard library gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bytes the calling user may still write on the file system that holds
// the path (statvfs f_bavail: blocks reserved for the administrator and
// quota do not count). A path that does not exist yet is measured at its
// nearest existing parent. False when no parent can be measured.
bool DiskAvailableBytes(const std::string& path, std::uint64_t& bytes);

// Makes a new empty file of mode 0600 named folder + "/" + prefix + six
// random characters + ".tmp" and returns its path; "" when that fails.
std::string MakeTempFile(const std::string& folder, std::string_view prefix);
