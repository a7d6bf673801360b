/*
 * Checks existence on a slash-only copy, then returns the caller's spelling.
 */
#include "platform/shortpath.h"

#include <sys/stat.h>

bool GetShortPathName(const std::string& path, std::string& shortPath) {
  // An embedded NUL would make stat test a shorter path.
  if (path.empty() || path.size() >= kShortPathLimit || path.find('\0') != std::string::npos) return false;
  std::string disk = path;
  for (char& c : disk)
    if (c == '\\') c = '/';
  struct stat st {};
  if (::stat(disk.c_str(), &st) != 0) return false;
  shortPath = path;
  return true;
}
