// Per-user local sockets, the channel between instances of the program.
//
// They live in a folder of the user's own: $XDG_RUNTIME_DIR/netcrane, or
// /tmp/netcrane-<uid> when the session has no runtime folder. The folder is
// made with mode 0700 and used only while it is a real folder (no link)
// owned by this user with exactly that mode, so no other user can reach a
// socket in it. Each side also checks the other's user id on the connection
// itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/socket.h"
#include "platform/types.h"

// The folder, created when missing; "" when it is not private to this user
// (another owner, another mode, a link) or cannot be made.
std::string GetInstanceDir();
// Replaces $XDG_RUNTIME_DIR for this process (tests); null goes back to the
// environment.
void SetRuntimeDirOverride(const std::string* dir);
// A folder (not a link) owned by this process's user, mode exactly 0700.
bool IsPrivateFolder(const std::string& dir);

// The user id of the process at the other end of a connected local socket.
bool GetPeerUid(int fd, uid_t& uid);

class CLocalListener {
 public:
  CLocalListener() = default;
  ~CLocalListener() { Close(); }
  CLocalListener(const CLocalListener&) = delete;
  CLocalListener& operator=(const CLocalListener&) = delete;

  // Listens at the path, whose folder must be private (above). A socket
  // left at the path by a process that is gone is replaced; anything else
  // there is left alone and the listen fails.
  bool Listen(const std::string& path);
  // Waits for one connection: its descriptor (close-on-exec, non-blocking)
  // and the peer's user id, or -1 when woken, timed out or failed.
  int Accept(const CWakeDescriptor& wake, CDeadline deadline, uid_t& peerUid);
  int Fd() const { return m_Fd; }
  const std::string& Path() const { return m_Path; }
  // Stops listening and removes the socket file.
  void Close();

 private:
  int m_Fd = -1;
  std::string m_Path;
};

// Removes the socket file at the path when it is a socket of this user.
void RemoveLocalSocket(const std::string& path);

// Connects to the socket at the path: it must be a socket owned by this
// user in a private folder, and the listening process must run as this
// user. The result tells why not (Failed also for a socket nobody listens
// on any more, which refusedStale then reports as true).
SocketResult ConnectLocal(const std::string& path, CSocket& socket, const CWakeDescriptor& wake,
                          CDeadline deadline, bool* refusedStale = nullptr);
