/*
 * Carries requests between running copies of the program over local sockets, one socket per
 * process. On the serving side a single worker accepts a connection, checks the peer's user id,
 * reads one framed request and passes it to the main-frame target, so requests are handled one
 * after another. On the asking side the sockets in the instance folder are listed newest first and
 * tried in turn. The server object and its worker share one CState through a shared_ptr, so the
 * state lives until both have let go of it.
 */
#include "shell/instance.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/localsocket.h"
#include "platform/socket.h"
#include "resources/ids.h"
#include "resources/workermessages.h"

namespace {

// A request: the magic, the message and the payload's length (both 32-bit,
// little-endian), then the payload. The answer is one byte: 1 when the
// running instance handled the message, 0 when it did not.
constexpr char kMagic[4] = {'N', 'C', 'Q', '1'};
// Four bytes of magic, four of message, four of length; the payload starts at offset 12.
constexpr size_t kHeaderBytes = 12;

void PutLe32(char* p, DWORD v) {
  // Lowest byte first whatever the machine's own order: 0x00000102 goes out as 02 01 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

DWORD GetLe32(const char* p) {
  DWORD v = 0;
  // The step through unsigned char matters where char is signed: a byte 0x80 would otherwise widen
  // to 0xFFFFFF80 and set all the higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<DWORD>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Reads exactly `size` bytes; false on the end of the stream, a failure, a
// wake-up or the deadline.
bool ReceiveAll(CSocket& socket, char* buffer, size_t size, const CWakeDescriptor& wake, CDeadline deadline) {
  size_t got = 0;
  while (got < size) {
    // One call may bring only part of the bytes, so the rest is asked for under the same deadline.
    long n = socket.Receive(buffer + got, size - got, wake, deadline);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The instance sockets in the folder, most recently made first.
std::vector<std::string> ListInstanceSockets(const std::string& dir) {
  std::vector<std::pair<long long, std::string>> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      // Only names of digits followed by ".sock" count; a bare ".sock" has no digits and is
      // dropped by the length test.
      if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
      if (!std::all_of(name.begin(), name.end() - 5, [](char c) { return c >= '0' && c <= '9'; })) continue;
      std::string path = dir + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link that points to a socket is skipped too.
      if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      found.emplace_back(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, path);
    }
    ::closedir(d);
  }
  // Newest first; equal times fall back to the path, which keeps the order the same from run to
  // run.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// Connects to one instance; a socket whose process is gone is removed.
bool Reach(const std::string& path, CSocket& socket, const CWakeDescriptor& wake, CDeadline deadline) {
  bool stale = false;
  if (ConnectLocal(path, socket, wake, deadline, &stale) == SocketResult::Ok) return true;
  // Only a socket reported stale is deleted. One that merely timed out may belong to a busy
  // instance and stays.
  if (stale) RemoveLocalSocket(path);
  return false;
}

// One request to the instance at the path; true when it handled it.
bool SendRequest(const std::string& path, UINT message, const CByteString& payload, DWORD timeoutMs) {
  CWakeDescriptor wake;
  // One deadline covers connecting, sending and the wait for the answer, so the whole request
  // takes no longer than timeoutMs.
  CDeadline deadline = DeadlineAfter(std::chrono::milliseconds(timeoutMs));
  CSocket socket;
  if (!Reach(path, socket, wake, deadline)) return false;
  std::string frame(kHeaderBytes, '\0');
  std::memcpy(frame.data(), kMagic, sizeof kMagic);
  PutLe32(frame.data() + 4, message);
  PutLe32(frame.data() + 8, payload.GetSize());
  frame.append(payload.begin(), payload.GetSize());
  if (socket.SendAll(frame.data(), frame.size(), wake, deadline) != frame.size()) return false;
  char answer = 0;
  // A connection closed without an answer counts the same as an answer of 0: not handled.
  return ReceiveAll(socket, &answer, 1, wake, deadline) && answer == 1;
}

}  // namespace

struct CInstanceServer::CState {
  CLocalListener Listener;
  CWakeDescriptor Wake;
  CTargetRef Target;
  // Atomic because SetAllowedUid may store it while the worker reads it in Serve.
  std::atomic<uid_t> AllowedUid{::geteuid()};
  std::atomic<int> RefusedPeers{0};

  void Serve(int fd, uid_t peer);
};

void CInstanceServer::CState::Serve(int fd, uid_t peer) {
  CSocket socket;
  socket.Attach(fd);
  if (peer != AllowedUid.load()) {
    // Counted before the return ends the connection, so a peer that sees the end can rely on the
    // count being raised.
    ++RefusedPeers;
    return;
  }
  CDeadline deadline = DeadlineAfter(std::chrono::milliseconds(kRequestReadTimeoutMs));
  char header[kHeaderBytes];
  if (!ReceiveAll(socket, header, sizeof header, Wake, deadline)) return;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return;
  UINT message = GetLe32(header + 4);
  DWORD length = GetLe32(header + 8);
  // The length is checked before the buffer is made, so a peer cannot have a huge one allocated by
  // announcing it. Exactly kMaxHandOverBytes is still accepted.
  if ((message != WM_ADDURL && message != WM_QUITAPP) || length > kMaxHandOverBytes) return;
  if (message == WM_QUITAPP && length != 0) return;
  CByteString address(length, 32, length);
  if (length != 0 && !ReceiveAll(socket, address.PtrAt(0), length, Wake, deadline)) return;

  LRESULT ignored = 0;
  // The message carries a pointer to the local address, so the worker has to wait without limit:
  // returning earlier would leave the handler with a dead pointer.
  BOOL handled = message == WM_ADDURL ? SendMessageTimeout(Target, CAddUrlMsg{&address}, INFINITE, &ignored)
                                      : SendMessageTimeout(Target, WM_QUITAPP, 0, 0, INFINITE, &ignored);
  char answer = handled ? 1 : 0;
  // A new deadline, since the handler may have run longer than the one set for reading.
  socket.SendAll(&answer, 1, Wake, DeadlineAfter(std::chrono::milliseconds(kRequestReadTimeoutMs)));
}

CInstanceServer::CInstanceServer() = default;

CInstanceServer::~CInstanceServer() { Stop(); }

BOOL CInstanceServer::Start(CMessageLoop& loop, const CTargetRef& target) {
  Stop();
  std::string dir = GetInstanceDir();
  if (dir.empty()) return FALSE;
  // A new state for each start: a worker from an earlier start may still be closing the listener
  // of the old one.
  auto state = std::make_shared<CState>();
  state->Target = target;
  // The allowed user id is carried over from the earlier state; the count of refused peers begins
  // again at 0.
  if (m_State) state->AllowedUid.store(m_State->AllowedUid.load());
  std::string path = dir + "/" + std::to_string(::getpid()) + ".sock";
  if (!state->Listener.Listen(path)) return FALSE;
  // The lambda holds its own reference, so the worker can finish after this object is destroyed.
  BOOL started = loop.BeginWorker([state] {
    for (;;) {
      uid_t peer = 0;
      int fd = state->Listener.Accept(state->Wake, NoDeadline, peer);
      if (fd < 0) break;
      state->Serve(fd, peer);
    }
    state->Listener.Close();
  });
  if (!started) return FALSE;
  m_State = state;
  m_Path = path;
  return TRUE;
}

void CInstanceServer::Stop() {
  // The path goes first, so new clients no longer find the instance while the worker winds down.
  // An empty m_Path makes a second call skip this.
  if (!m_Path.empty()) RemoveLocalSocket(m_Path);
  m_Path.clear();
  // m_State is kept, so GetRefusedPeers still answers after a stop.
  if (m_State) m_State->Wake.Wake();
}

void CInstanceServer::SetAllowedUid(uid_t uid) {
  // Before the first Start this state only holds the user id, which Start then copies.
  if (!m_State) m_State = std::make_shared<CState>();
  m_State->AllowedUid.store(uid);
}

int CInstanceServer::GetRefusedPeers() const { return m_State ? m_State->RefusedPeers.load() : 0; }

int SendQuitToAllInstances(DWORD timeoutMs) {
  std::string dir = GetInstanceDir();
  if (dir.empty()) return 0;
  int reached = 0;
  // Instances are asked one by one, each with the full timeout, so several that hang add up their
  // waits.
  for (const std::string& path : ListInstanceSockets(dir))
    if (SendRequest(path, WM_QUITAPP, CByteString(), timeoutMs)) ++reached;
  return reached;
}

BOOL SendAddUrlToInstance(const CByteString& address, DWORD timeoutMs) {
  // A longer address would be dropped by the server anyway, so it is refused before any connection
  // is made.
  if (address.GetSize() > kMaxHandOverBytes) return FALSE;
  std::string dir = GetInstanceDir();
  if (dir.empty()) return FALSE;
  for (const std::string& path : ListInstanceSockets(dir))
    if (SendRequest(path, WM_ADDURL, address, timeoutMs)) return TRUE;
  return FALSE;
}

BOOL IsAnotherInstanceRunning(const std::string& ownPath) {
  std::string dir = GetInstanceDir();
  if (dir.empty()) return FALSE;
  CWakeDescriptor wake;
  for (const std::string& path : ListInstanceSockets(dir)) {
    if (path == ownPath) continue;
    CSocket socket;
    // Connecting is proof enough. No request is sent, and the other side drops the connection when
    // it reads the end of the stream.
    if (Reach(path, socket, wake, DeadlineAfter(std::chrono::milliseconds(1000)))) return TRUE;
  }
  return FALSE;
}
