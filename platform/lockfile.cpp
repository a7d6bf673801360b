#include "platform/lockfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CSharedLock {
  int Fd = -1;
  int Holders = 0;
};

// The lock files this process holds, by path. A POSIX lock belongs to the
// process and goes when any of its descriptors of the file is closed, so
// each file is opened once here however many holders it has.
std::mutex g_Mutex;
std::map<std::string, CSharedLock>& HeldLocks() {
  static std::map<std::string, CSharedLock> held;
  return held;
}

// The file a path names: a link's target, made absolute.
std::string ResolvePath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

flock WholeFile(short type) {
  flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  return l;
}

}  // namespace

CLockFile::CLockFile(CLockFile&& other) noexcept
    : m_Path(std::move(other.m_Path)),
      m_Key(std::move(other.m_Key)),
      m_Holder(other.m_Holder),
      m_Error(other.m_Error) {
  other.m_Path.clear();
  other.m_Key.clear();
}

CLockFile& CLockFile::operator=(CLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_Path = std::move(other.m_Path);
    m_Key = std::move(other.m_Key);
    m_Holder = other.m_Holder;
    m_Error = other.m_Error;
    other.m_Path.clear();
    other.m_Key.clear();
  }
  return *this;
}

std::string CLockFile::LockFileOf(const std::string& path) {
  const std::string target = ResolvePath(path);
  const std::string::size_type slash = target.rfind('/');
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".lock";
}

std::string CLockFile::ProgramOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

CLockFile::Result CLockFile::Take(const std::string& path) {
  Release();
  m_Holder = 0;
  m_Error = 0;
  const std::string key = LockFileOf(path);
  std::lock_guard<std::mutex> hold(g_Mutex);
  auto& held = HeldLocks();
  if (auto it = held.find(key); it != held.end()) {
    ++it->second.Holders;
    m_Key = key;
    m_Path = path;
    return Result::Taken;
  }
  // A holder that lets go removes the file: a file taken just then is
  // found unlinked afterwards and the taking starts again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(key.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      m_Error = errno;
      return Result::Failed;
    }
    flock l = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_SETLK, &l) != 0) {
      const int error = errno;
      flock other = WholeFile(F_WRLCK);
      const bool known = (error == EACCES || error == EAGAIN) && ::fcntl(fd, F_GETLK, &other) == 0;
      ::close(fd);
      if (!known) {
        m_Error = error;
        return Result::Failed;
      }
      if (other.l_type == F_UNLCK) continue;  // let go meanwhile
      m_Holder = other.l_pid;
      return Result::Held;
    }
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::stat(key.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
      // The lock holds without its note; the holder is then named by the
      // system alone.
    }
    held[key] = {fd, 1};
    m_Key = key;
    m_Path = path;
    return Result::Taken;
  }
  m_Error = EAGAIN;
  return Result::Failed;
}

void CLockFile::Release() {
  if (m_Key.empty()) return;
  std::lock_guard<std::mutex> hold(g_Mutex);
  auto& held = HeldLocks();
  if (auto it = held.find(m_Key); it != held.end() && --it->second.Holders == 0) {
    // Removed while still locked, so nobody takes the file being removed.
    ::unlink(m_Key.c_str());
    ::close(it->second.Fd);
    held.erase(it);
  }
  m_Key.clear();
  m_Path.clear();
}
