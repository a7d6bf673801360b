// The recent-file list of the File menu: the last four projects opened or
// saved, newest first, kept in section "Recent File List" of the settings
// as "File1".."File4". A path comes once; the oldest falls off.
#pragma once

#include <string>
#include <vector>

inline constexpr int kRecentFileCount = 4;

std::vector<std::string> GetRecentFiles();
// Puts the path first (moving it when it is there already).
void AddRecentFile(const std::string& path);
// Takes the path off the list (a file that could not be opened).
void RemoveRecentFile(const std::string& path);
