/*
 * Asks the system for the free space at a path and for a fresh temporary file. The two functions
 * share no state and report failure through their return values.
 */
#include "platform/files.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool DiskAvailableBytes(const std::string& path, std::uint64_t& bytes) {
  bytes = 0;
  // Relative paths are measured from the current folder.
  std::string probe = (!path.empty() && path[0] == '/') ? path : "./" + path;
  for (;;) {
    struct statvfs fs;
    if (::statvfs(probe.c_str(), &fs) == 0) {
      bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
      return true;
    }
    // Only a missing or non-folder component lets the climb go on: "/a/b/" is followed by "/a",
    // then "/".
    if (errno != ENOENT && errno != ENOTDIR) return false;
    std::size_t end = probe.size();
    while (end > 1 && probe[end - 1] == '/') --end;
    std::size_t slash = probe.find_last_of('/', end - 1);
    if (slash == std::string::npos || end <= 1) return false;
    probe.resize(slash == 0 ? 1 : slash);
  }
}

std::string MakeTempFile(const std::string& folder, std::string_view prefix) {
  if (prefix.find('/') != std::string_view::npos) return {};
  std::string name = folder.empty() ? "./" : folder;
  if (name.back() != '/') name += '/';
  name.append(prefix);
  name += "XXXXXX.tmp";
  // The 4 is the length of ".tmp"; mkstemps overwrites the X's in name itself.
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}
