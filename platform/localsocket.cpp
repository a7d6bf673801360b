/*
 * Sets up and joins the sockets through which instances of one user talk. GetInstanceDir gives the
 * folder, Listen puts a socket in it, Accept hands out connections with the peer's uid, and
 * ConnectLocal is the other side. Listen also uses ConnectLocal, to learn whether a socket already
 * at its path is still served. The folder and owner checks come before a socket is used, and the
 * runtime folder override is shared by all threads under a mutex.
 */
#include "platform/localsocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

std::mutex g_OverrideMutex;
// Null means no override; an empty string is an override too and leads to the /tmp folder.
std::unique_ptr<std::string> g_RuntimeOverride;

// A relative XDG_RUNTIME_DIR is treated like an unset one.
std::string RuntimeBase() {
  {
    std::lock_guard<std::mutex> lock(g_OverrideMutex);
    if (g_RuntimeOverride) return *g_RuntimeOverride;
  }
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value != nullptr && value[0] == '/' ? value : "";
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeAddress(const std::string& path, CSocketAddress& address) {
  sockaddr_un un{};
  // The size must be strictly smaller, so that the zeroed array keeps a closing NUL, which the
  // length below counts.
  if (path.empty() || path.size() >= sizeof un.sun_path) return false;
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, path.data(), path.size());
  std::memcpy(address.Raw(), &un, sizeof un);
  address.SetLength(static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1));
  return true;
}

// A socket file of this user.
bool IsOwnSocket(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

void SetRuntimeDirOverride(const std::string* dir) {
  std::lock_guard<std::mutex> lock(g_OverrideMutex);
  if (dir != nullptr)
    g_RuntimeOverride = std::make_unique<std::string>(*dir);
  else
    g_RuntimeOverride.reset();
}

bool IsPrivateFolder(const std::string& dir) {
  struct stat st;
  if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) return false;
  // lstat does not follow a link, so a link to a folder fails here. The mask takes in the setuid,
  // setgid and sticky bits, so 01700 is refused as well.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

std::string GetInstanceDir() {
  std::string base = RuntimeBase();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base.empty() ? "/tmp/netcrane-" + std::to_string(::geteuid()) : base + "/netcrane";
  // A folder that is already there is fine at this point; the check below decides whether it may
  // be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(dir) ? dir : std::string();
}

bool GetPeerUid(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  uid = cred.uid;
  return true;
}

bool CLocalListener::Listen(const std::string& path) {
  Close();
  CSocketAddress address;
  std::string fresh = path + ".new";
  // The temporary name is four characters longer than the path, so when it fits into an address
  // the path fits too.
  if (!IsPrivateFolder(FolderOf(path)) || !MakeAddress(fresh, address)) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a socket of ours that nobody answers on any more is replaced.
    CSocket probe;
    CWakeDescriptor wake;
    bool stale = false;
    // Only a refused connection sets stale. A timeout or another error leaves it false, and the
    // socket is then taken to be in use.
    if (!IsOwnSocket(path) ||
        ConnectLocal(path, probe, wake, DeadlineAfter(std::chrono::milliseconds(1000)), &stale) ==
            SocketResult::Ok ||
        !stale)
      return false;
  }
  if (::lstat(fresh.c_str(), &st) == 0 && !IsOwnSocket(fresh)) return false;
  ::unlink(fresh.c_str());
  // Bound and listening under a name nobody looks for, then renamed into
  // place: a peer never finds a socket that is not listening yet (and takes
  // it for a dead one).
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, address.Raw(), address.Length()) != 0) {
    ::close(fd);
    return false;
  }
  // The mode is set before the rename, so the socket never appears under its final name with wider
  // permissions.
  if (::chmod(fresh.c_str(), 0600) != 0 || ::listen(fd, 16) != 0 ||
      ::rename(fresh.c_str(), path.c_str()) != 0) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return false;
  }
  m_Fd = fd;
  m_Path = path;
  return true;
}

int CLocalListener::Accept(const CWakeDescriptor& wake, CDeadline deadline, uid_t& peerUid) {
  // The deadline is a fixed point that is passed on unchanged, so retries do not lengthen the
  // wait.
  while (m_Fd >= 0) {
    if (WaitForSocket(m_Fd, SocketWait::Read, wake, deadline) != SocketResult::Ok) return -1;
    int fd = ::accept4(m_Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // The connection may be gone between the wait and the accept; that is no failure of the
      // listener, so wait again.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (!GetPeerUid(fd, peerUid)) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  return -1;
}

void CLocalListener::Close() {
  // Makes a repeated call harmless: Listen closes first, and so does the destructor.
  if (m_Fd < 0) return;
  ::close(m_Fd);
  m_Fd = -1;
  RemoveLocalSocket(m_Path);
  m_Path.clear();
}

void RemoveLocalSocket(const std::string& path) {
  if (IsOwnSocket(path)) ::unlink(path.c_str());
}

SocketResult ConnectLocal(const std::string& path, CSocket& socket, const CWakeDescriptor& wake,
                          CDeadline deadline, bool* refusedStale) {
  if (refusedStale) *refusedStale = false;
  CSocketAddress address;
  if (!IsPrivateFolder(FolderOf(path)) || !IsOwnSocket(path) || !MakeAddress(path, address))
    return SocketResult::Failed;
  socket.Close();
  if (!socket.Create(AF_UNIX)) return SocketResult::Failed;
  SocketResult result = socket.Connect(address, wake, deadline);
  if (result != SocketResult::Ok) {
    // ECONNREFUSED means the socket file is there but nobody listens on it; a timeout or wake must
    // not be reported as stale.
    if (refusedStale && result == SocketResult::Failed && socket.LastError() == ECONNREFUSED)
      *refusedStale = true;
    socket.Close();
    return result;
  }
  uid_t peer = 0;
  // The file's owner was checked above; this checks the process that actually answered.
  if (!GetPeerUid(socket.Fd(), peer) || peer != ::geteuid()) {
    socket.Close();
    return SocketResult::Failed;
  }
  return SocketResult::Ok;
}
