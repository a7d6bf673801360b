#include "platform/files.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool DiskAvailableBytes(const std::string& path, std::uint64_t& bytes) {
  bytes = 0;
  std::string probe = path.empty() ? std::string(".") : path;
  for (;;) {
    struct statvfs fs;
    if (::statvfs(probe.c_str(), &fs) == 0) {
      bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    std::size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos) {
      if (probe == ".") return false;
      probe = ".";
    } else {
      probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
    }
  }
}

std::string MakeTempFile(const std::string& folder, std::string_view prefix) {
  if (prefix.find('/') != std::string_view::npos) return {};
  std::string name = folder.empty() ? std::string(".") : folder;
  if (name.back() != '/') name += '/';
  name.append(prefix);
  name += "XXXXXX.tmp";
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}
