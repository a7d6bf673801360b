// Cancellable network I/O for worker threads.
//
// Every socket is non-blocking. A blocking step (name resolution, connect,
// send, receive, and whatever a protocol layer such as TLS or FTP builds on
// top) waits in poll() on the socket together with a wake descriptor that
// belongs to the job. Any thread may call CWakeDescriptor::Wake(); every wait
// that uses that descriptor, now or later, then returns Cancelled at once.
// That is how the UI thread stops one job or all jobs without ever blocking.
//
// Waits take an absolute deadline on the monotonic clock (NoDeadline for
// none), so a clock set back never shortens or lengthens a wait.
//
// Typical use on a worker thread:
//
//   CWakeDescriptor wake;                       // one per job
//   CSocket sock;
//   if (sock.ConnectByName("localhost", 80, wake, NoDeadline) != SocketResult::Ok) ...
//   sock.SendAll(text.data(), text.size(), wake, NoDeadline);
//   long n = sock.Receive(buf, sizeof buf, wake, NoDeadline);   // >0, 0 = end, -1 = see LastResult()
//
// A layer that drives the descriptor itself (OpenSSL over sock.Fd()) calls
// WaitForSocket(sock.Fd(), SocketWait::Read, wake, deadline) whenever the
// library wants more input, and SocketWait::Write when it wants to send.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>

using CMonotonicClock = std::chrono::steady_clock;
using CDeadline = CMonotonicClock::time_point;

// "Wait as long as it takes" (until woken).
inline constexpr CDeadline NoDeadline = CDeadline::max();

// The deadline that lies the given time from now.
CDeadline DeadlineAfter(std::chrono::milliseconds wait);

// Whole seconds on the monotonic clock, counted from an arbitrary origin
// that makes the first answer of the process at least 1, so 0 can keep
// meaning "never". For idle checks and elapsed times, never for dates.
DWORD MonotonicSeconds();

// A level-triggered wake-up flag that poll() can watch (an eventfd). Once
// woken it stays woken until Clear(); every wait that watches it returns
// Cancelled meanwhile.
class CWakeDescriptor {
 public:
  CWakeDescriptor();
  ~CWakeDescriptor();
  CWakeDescriptor(const CWakeDescriptor&) = delete;
  CWakeDescriptor& operator=(const CWakeDescriptor&) = delete;

  // FALSE when the system could not give a descriptor; such an object
  // counts as woken, so waits on it fail instead of hanging.
  BOOL IsValid() const noexcept { return m_Fd >= 0; }
  int Fd() const noexcept { return m_Fd; }

  // Safe from any thread, any number of times.
  void Wake() noexcept;
  void Clear() noexcept;
  BOOL IsWoken() const noexcept;

  // A process-wide stop flag that also counts as woken while it is set
  // (the fetch manager's stopping flag). Whoever sets the flag must Wake()
  // the descriptors of the waits that are already in progress; the flag
  // makes every later wait fail at once. Null for none.
  void SetStopFlag(const std::atomic<bool>* flag) noexcept { m_StopFlag.store(flag); }

 private:
  int m_Fd = -1;
  std::atomic<bool> m_Woken{false};    // saves a system call on every check
  std::atomic<bool> m_Written{false};  // Wake ran once at least: the descriptor is not kept for reuse
  std::atomic<const std::atomic<bool>*> m_StopFlag{nullptr};
};

enum class SocketWait { Read, Write };

enum class SocketResult {
  Ok,
  Cancelled,  // the wake descriptor was woken (or its stop flag set)
  TimedOut,   // the deadline passed
  NotFound,   // the host name did not resolve
  Failed,     // the system refused: connection refused or reset, no route...
};

// Text for logs and test failures: "ok", "cancelled", ...
const char* SocketResultText(SocketResult result);

// Waits until the descriptor is readable (or at its end, or in error) or
// writable, the wake descriptor is woken, or the deadline passes.
SocketResult WaitForSocket(int fd, SocketWait what, const CWakeDescriptor& wake, CDeadline deadline);

// An IPv4 or IPv6 address with its port.
class CSocketAddress {
 public:
  CSocketAddress() = default;
  // From an IPv4 address in network byte order and a port in host order.
  static CSocketAddress FromIPv4(DWORD address, WORD port);
  // From numeric text ("127.0.0.1", "::1"); FALSE when it is not one.
  static BOOL FromNumeric(const char* text, WORD port, CSocketAddress& out);

  BOOL IsSet() const noexcept { return m_Length != 0; }
  int Family() const noexcept { return m_Storage.ss_family; }
  // The IPv4 address in network byte order; 0 for IPv6 or no address.
  DWORD IPv4() const noexcept;
  WORD Port() const noexcept;
  // "127.0.0.1:8080" or "[::1]:8080".
  std::string Text() const;

  const sockaddr* Raw() const noexcept { return reinterpret_cast<const sockaddr*>(&m_Storage); }
  sockaddr* Raw() noexcept { return reinterpret_cast<sockaddr*>(&m_Storage); }
  socklen_t Length() const noexcept { return m_Length; }
  void SetLength(socklen_t length) noexcept { m_Length = length; }

 private:
  sockaddr_storage m_Storage{};
  socklen_t m_Length = 0;
};

// "localhost" and the names under it ("www.localhost"), with or without a
// final dot, in any case: names that always mean this machine's loopback.
BOOL IsLoopbackName(const char* host);

// Resolves a host name to its addresses (family AF_INET, AF_INET6 or
// AF_UNSPEC) with the port filled in. The lookup itself runs on a helper
// thread, so the calling worker can still be woken out of a slow resolver;
// a lookup left behind finishes on its own and is discarded. Numeric
// addresses are answered at once without a lookup, and so are loopback
// names (127.0.0.1, then ::1), whatever interfaces the machine has and
// whatever the name service says.
// lookupError, when given, receives the lookup's error code (EAI_*) when the
// name service refused, else 0.
SocketResult ResolveHost(const char* host, WORD port, int family, std::vector<CSocketAddress>& out,
                         const CWakeDescriptor& wake, CDeadline deadline, int* lookupError = nullptr);

// Replaces the system resolver for tests (null restores it). The function
// answers 0 and fills the list, or a getaddrinfo error code.
using CResolverFunction =
    std::function<int(const std::string& host, int family, std::vector<CSocketAddress>& out)>;
void SetResolverForTesting(CResolverFunction resolver);

// One non-blocking stream socket.
class CSocket {
 public:
  CSocket() = default;
  ~CSocket() { Close(); }
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;
  CSocket(CSocket&& other) noexcept;
  CSocket& operator=(CSocket&& other) noexcept;

  // A fresh non-blocking, close-on-exec stream socket; any open one is
  // closed first. FALSE when the system refuses. The first connection to
  // an address of its family uses it.
  BOOL Create(int family = AF_INET);
  // Whether small sends go out at once (TCP_NODELAY; the default) for the
  // sockets made from now on, and for the open one when turned on. Off
  // suits a socket that sends one request and then only reads: a single
  // send is never held back either way, and a send that does not fit at
  // once turns it on for the rest, so nothing waits for an acknowledgement.
  void SetNoDelay(BOOL on) noexcept;
  // TRUE while the socket is one that Create made for the family and no
  // connection has been tried on it: a connection may use it as it is.
  BOOL IsUnused(int family) const noexcept { return m_Fd >= 0 && m_Unused && m_Family == family; }
  // Takes over a connected descriptor (made non-blocking here).
  void Attach(int fd);
  void Close() noexcept;
  BOOL IsOpen() const noexcept { return m_Fd >= 0; }
  int Fd() const noexcept { return m_Fd; }

  // Connects to one address, creating the socket for its family when it
  // is not open yet.
  SocketResult Connect(const CSocketAddress& address, const CWakeDescriptor& wake, CDeadline deadline);
  // Resolves the name (AF_INET unless told otherwise) and tries each
  // address in turn until one accepts.
  SocketResult ConnectByName(const char* host, WORD port, const CWakeDescriptor& wake, CDeadline deadline,
                             int family = AF_INET);

  // Sends all the bytes; answers how many went (all of them unless
  // LastResult() says why not).
  size_t SendAll(const void* data, size_t size, const CWakeDescriptor& wake, CDeadline deadline);
  // One receive: the count (> 0), 0 at the end of the stream, -1 on a
  // failure, a wake-up or the deadline (LastResult() tells which).
  long Receive(void* buffer, size_t size, const CWakeDescriptor& wake, CDeadline deadline);

  // Stops sending (the peer sees the end of the stream); receiving goes on.
  void ShutdownSend() noexcept;

  BOOL GetPeerAddress(CSocketAddress& out) const;
  BOOL GetLocalAddress(CSocketAddress& out) const;

  // The outcome of the last operation; the errno behind a Failed one.
  SocketResult LastResult() const noexcept { return m_LastResult; }
  int LastError() const noexcept { return m_LastError; }
  // Why the last operation failed, in the system's words, for logs: "host
  // not found", "Connection refused", "timed out", a lookup's own reason;
  // empty after a success.
  std::string LastReason() const;

 private:
  SocketResult Fail(SocketResult result, int error) noexcept;
  void ApplyNoDelay() noexcept;

  int m_Fd = -1;
  bool m_Unused = false;  // made by Create, no connection tried yet
  int m_Family = AF_UNSPEC;
  bool m_NoDelay = true;      // wanted for sockets made from now on
  bool m_NoDelaySet = false;  // set on the open socket
  SocketResult m_LastResult = SocketResult::Ok;
  int m_LastError = 0;
  int m_LookupError = 0;  // EAI_* of a failed lookup in ConnectByName
};
