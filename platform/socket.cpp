/*
 * Runs stream-socket I/O that another thread can interrupt. Connecting, sending and receiving
 * first try the system call, and when it would block they go through WaitFor, which polls the
 * socket beside the job's wake descriptor and turns a wake-up or a passed deadline into a result.
 * Name lookups cannot be polled, so a detached thread does them and signals completion through a
 * wake descriptor of its own, which the caller waits on in the same way. Outcomes are recorded by
 * CSocket::Fail, successes included, so a later call replaces the reason of an earlier one.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// The result is a fixed point in time, so a loop that polls several times against it does not
// stretch the total wait.
CDeadline DeadlineAfter(std::chrono::milliseconds wait) { return CMonotonicClock::now() + wait; }

DWORD MonotonicSeconds() {
  // The origin is one second before the first call, so the answer is
  // never 0 and stays small for the life of the process.
  static const CMonotonicClock::time_point origin = CMonotonicClock::now() - std::chrono::seconds(1);
  // The first call measures at least one full second and answers 1; a call 2.7 seconds later
  // measures 3.7 and truncates to 3.
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::seconds>(CMonotonicClock::now() - origin).count());
}

// ---- wake descriptor ------------------------------------------------------

namespace {

// Descriptors of wake-ups that never happened, kept for the next ones: a
// fetch job makes one and lets it go, and the system calls to make and
// close it were a good part of starting a job. Never destroyed, so that a
// descriptor let go while the process ends still finds it.
class CWakeDescriptorCache {
 public:
  int Take() {
    {
      // The lock covers only the array; the system call below runs without it, so a slow eventfd
      // does not hold up other threads.
      std::lock_guard<std::mutex> hold(m_Mutex);
      if (m_Count > 0) return m_Fds[--m_Count];
    }
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  // Takes the descriptor back, its counter at 0; closes it when full.
  void Give(int fd) {
    {
      std::lock_guard<std::mutex> hold(m_Mutex);
      if (m_Count < kSize) {
        m_Fds[m_Count++] = fd;
        return;
      }
    }
    ::close(fd);
  }

 private:
  // Bounds the idle descriptors kept open: with 64 stored, the next one given back is closed.
  static constexpr size_t kSize = 64;
  std::mutex m_Mutex;
  int m_Fds[kSize];
  size_t m_Count = 0;
};

CWakeDescriptorCache& WakeDescriptors() {
  static CWakeDescriptorCache* cache = new CWakeDescriptorCache;
  return *cache;
}

}  // namespace

CWakeDescriptor::CWakeDescriptor() : m_Fd(WakeDescriptors().Take()) {}

// Clear resets m_Woken but not m_Written, so a descriptor that was woken and then cleared is still
// closed here, not cached.
CWakeDescriptor::~CWakeDescriptor() {
  if (m_Fd < 0) return;
  // Only Wake writes to the counter, and it marks the object first: an
  // object never woken holds a descriptor as good as new.
  if (m_Written.load())
    ::close(m_Fd);
  else
    WakeDescriptors().Give(m_Fd);
}

// Both flags are set before the write, so a thread that poll releases because of it already finds
// IsWoken true.
void CWakeDescriptor::Wake() noexcept {
  m_Written.store(true);
  m_Woken.store(true);
  if (m_Fd < 0) return;
  // The counter only has to be non-zero; a full counter is still woken.
  const std::uint64_t one = 1;
  ssize_t ignored = ::write(m_Fd, &one, sizeof one);
  (void)ignored;
}

// The read brings the counter back to 0; the descriptor is non-blocking, so clearing one that was
// never woken returns at once. A stop flag is left alone and can keep the object counting as
// woken.
void CWakeDescriptor::Clear() noexcept {
  m_Woken.store(false);
  if (m_Fd < 0) return;
  std::uint64_t value;
  ssize_t ignored = ::read(m_Fd, &value, sizeof value);
  (void)ignored;
}

BOOL CWakeDescriptor::IsWoken() const noexcept {
  if (m_Fd < 0 || m_Woken.load()) return TRUE;
  const std::atomic<bool>* flag = m_StopFlag.load();
  return flag && flag->load() ? TRUE : FALSE;
}

// ---- waiting --------------------------------------------------------------

const char* SocketResultText(SocketResult result) {
  switch (result) {
    case SocketResult::Ok:
      return "ok";
    case SocketResult::Cancelled:
      return "cancelled";
    case SocketResult::TimedOut:
      return "timed out";
    case SocketResult::NotFound:
      return "host not found";
    case SocketResult::Failed:
      return "failed";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

namespace {

// Milliseconds for poll() until the deadline: -1 for none, 0 when past.
int PollTimeout(CDeadline deadline) {
  if (deadline == NoDeadline) return -1;
  // Read once, so the test for a past deadline and the subtraction below use the same instant and
  // the difference stays positive.
  auto now = CMonotonicClock::now();
  if (deadline <= now) return 0;
  // Round up so a wait never ends a little before its deadline.
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now + std::chrono::microseconds(999))
          .count();
  // With 1.2 ms left the sum above is 2.199 ms and truncates to 2. poll takes an int, so longer
  // waits are clipped to 0x7FFFFFFF ms, about 24.8 days, and WaitFor polls again for the rest.
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Waits for events on fd or the wake descriptor; what fd reported goes to
// *reported when asked for.
SocketResult WaitFor(int fd, short events, const CWakeDescriptor& wake, CDeadline deadline,
                     short* reported = nullptr) {
  // Each turn computes the remaining time afresh, so interrupted polls do not extend the wait.
  for (;;) {
    // Needed before every poll: a stop flag does not make the descriptor readable, and poll
    // ignores a negative descriptor, so an invalid wake object would otherwise go unnoticed.
    if (wake.IsWoken()) return SocketResult::Cancelled;
    pollfd p[2] = {{fd, events, 0}, {wake.Fd(), POLLIN, 0}};
    int n = ::poll(p, 2, PollTimeout(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SocketResult::Failed;
    }
    // Tested before the socket, so a wake-up wins when both are ready.
    if (p[1].revents) return SocketResult::Cancelled;
    // The descriptor is not open; without this test the caller would be told it is ready.
    if (p[0].revents & POLLNVAL) return SocketResult::Failed;
    // poll reports POLLERR and POLLHUP even when not asked for, and they count as Ok here: the
    // caller's next system call on fd brings out the actual error.
    if (p[0].revents) {
      if (reported) *reported = p[0].revents;
      // Catches a stop flag that was set while poll was waiting.
      return wake.IsWoken() ? SocketResult::Cancelled : SocketResult::Ok;
    }
    // A zero from poll may only mean that a clipped timeout ran out, so the clock decides.
    if (n == 0 && deadline != NoDeadline && CMonotonicClock::now() >= deadline) return SocketResult::TimedOut;
  }
}

}  // namespace

SocketResult WaitForSocket(int fd, SocketWait what, const CWakeDescriptor& wake, CDeadline deadline) {
  return WaitFor(fd, what == SocketWait::Read ? POLLIN : POLLOUT, wake, deadline);
}

// ---- addresses ------------------------------------------------------------

CSocketAddress CSocketAddress::FromIPv4(DWORD address, WORD port) {
  CSocketAddress a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.m_Storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  // Stored without htonl because the address arrives in network byte order; only the port above is
  // converted.
  in->sin_addr.s_addr = address;
  a.m_Length = sizeof(sockaddr_in);
  return a;
}

BOOL CSocketAddress::FromNumeric(const char* text, WORD port, CSocketAddress& out) {
  if (!text) return FALSE;
  in_addr v4;
  if (::inet_pton(AF_INET, text, &v4) == 1) {
    out = FromIPv4(v4.s_addr, port);
    return TRUE;
  }
  std::string host = text;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in6_addr v6;
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    CSocketAddress a;
    auto* in = reinterpret_cast<sockaddr_in6*>(&a.m_Storage);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(port);
    in->sin6_addr = v6;
    a.m_Length = sizeof(sockaddr_in6);
    out = a;
    return TRUE;
  }
  return FALSE;
}

DWORD CSocketAddress::IPv4() const noexcept {
  if (m_Storage.ss_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in*>(&m_Storage)->sin_addr.s_addr;
}

WORD CSocketAddress::Port() const noexcept {
  if (m_Storage.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&m_Storage)->sin_port);
  if (m_Storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_Storage)->sin6_port);
  return 0;
}

std::string CSocketAddress::Text() const {
  char buf[INET6_ADDRSTRLEN] = "";
  if (m_Storage.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_Storage)->sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(Port());
  }
  if (m_Storage.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_Storage)->sin6_addr, buf, sizeof buf);
    // The brackets keep the colons of the address apart from the one before the port.
    return "[" + std::string(buf) + "]:" + std::to_string(Port());
  }
  return "";
}

// ---- name resolution ------------------------------------------------------

namespace {

// Guards g_Resolver, and is held only while it is copied or replaced, not during a lookup.
std::mutex g_ResolverMutex;
CResolverFunction g_Resolver;

int SystemResolve(const std::string& host, int family, std::vector<CSocketAddress>& out) {
  addrinfo hints{};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  // No service is passed, so the addresses carry port 0 until ResolveHost calls SetPort.
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) return rc;
  for (addrinfo* a = list; a; a = a->ai_next) {
    // Keeps the copy below inside the sockaddr_storage it writes to.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    CSocketAddress address;
    std::memcpy(address.Raw(), a->ai_addr, a->ai_addrlen);
    address.SetLength(a->ai_addrlen);
    out.push_back(address);
  }
  ::freeaddrinfo(list);
  // A successful lookup that yields no usable address becomes a lookup error, so 0 implies at
  // least one entry.
  return out.empty() ? EAI_NONAME : 0;
}

// What a lookup thread and its caller share; whichever lets go last frees it.
struct CLookup {
  // A copy, because the caller's pointer may be gone while an abandoned lookup still runs.
  std::string Host;
  int Family = AF_UNSPEC;
  CResolverFunction Resolver;
  // Woken by the lookup thread when it has finished; the caller polls it as if it were a socket.
  CWakeDescriptor Done;
  // Guards Result and Addresses.
  std::mutex Mutex;
  int Result = EAI_FAIL;
  std::vector<CSocketAddress> Addresses;
};

void SetPort(CSocketAddress& a, WORD port) {
  if (a.Family() == AF_INET)
    reinterpret_cast<sockaddr_in*>(a.Raw())->sin_port = htons(port);
  else if (a.Family() == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(a.Raw())->sin6_port = htons(port);
}

}  // namespace

BOOL IsLoopbackName(const char* host) {
  if (!host) return FALSE;
  std::string name = host;
  if (!name.empty() && name.back() == '.') name.pop_back();
  // Folds ASCII letters by hand, so the locale has no influence.
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static const std::string kName = "localhost";
  if (name == kName) return TRUE;
  return name.size() > kName.size() + 1 && name[name.size() - kName.size() - 1] == '.' &&
                 name.compare(name.size() - kName.size(), kName.size(), kName) == 0
             ? TRUE
             : FALSE;
}

void SetResolverForTesting(CResolverFunction resolver) {
  // A lookup that has already started keeps the copy it took, so the change affects later ones
  // only.
  std::lock_guard<std::mutex> hold(g_ResolverMutex);
  g_Resolver = std::move(resolver);
}

SocketResult ResolveHost(const char* host, WORD port, int family, std::vector<CSocketAddress>& out,
                         const CWakeDescriptor& wake, CDeadline deadline, int* lookupError) {
  // Cleared before any return, so no result leaves addresses or an error code from an earlier
  // call.
  out.clear();
  if (lookupError) *lookupError = 0;
  if (!host || !*host) return SocketResult::NotFound;
  if (wake.IsWoken()) return SocketResult::Cancelled;
  CSocketAddress numeric;
  if (CSocketAddress::FromNumeric(host, port, numeric)) {
    // An address of the wrong family, such as "::1" with AF_INET, has no answer; sending the text
    // to a resolver would not change that.
    if (family != AF_UNSPEC && numeric.Family() != family) return SocketResult::NotFound;
    out.push_back(numeric);
    return SocketResult::Ok;
  }
  // The system's lookup (with AI_ADDRCONFIG) finds no address for these on
  // a machine whose only interface is the loopback, and an unusual name
  // service might send them out to be answered by another host.
  if (IsLoopbackName(host)) {
    CSocketAddress loopback;
    // AF_UNSPEC passes both tests and yields the IPv4 address first, which is the order
    // ConnectByName tries them in.
    if (family != AF_INET6 && CSocketAddress::FromNumeric("127.0.0.1", port, loopback))
      out.push_back(loopback);
    if (family != AF_INET && CSocketAddress::FromNumeric("::1", port, loopback)) out.push_back(loopback);
    return SocketResult::Ok;
  }

  std::shared_ptr<CLookup> lookup;
  try {
    lookup = std::make_shared<CLookup>();
    lookup->Host = host;
    lookup->Family = family;
    {
      std::lock_guard<std::mutex> hold(g_ResolverMutex);
      // Copied under the lock, so the thread calls its own copy without holding the mutex through
      // a slow lookup.
      lookup->Resolver = g_Resolver ? g_Resolver : CResolverFunction(SystemResolve);
    }
    // The wait below would poll descriptor -1, which poll ignores, and the end of the lookup would
    // go unseen.
    if (!lookup->Done.IsValid()) return SocketResult::Failed;
    // The thread owns a share of the lookup, so its result fields and Done stay valid after a
    // cancelled or timed-out caller has left.
    std::thread([lookup] {
      std::vector<CSocketAddress> found;
      int rc = EAI_FAIL;
      // An exception that escaped the thread function would terminate the process, so it becomes
      // an error code.
      try {
        rc = lookup->Resolver(lookup->Host, lookup->Family, found);
      } catch (...) {
        rc = EAI_MEMORY;
      }
      {
        std::lock_guard<std::mutex> hold(lookup->Mutex);
        lookup->Result = rc;
        lookup->Addresses = std::move(found);
      }
      // Comes after the results are stored, so a caller released by it finds them complete.
      lookup->Done.Wake();
    }).detach();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::system_error&) {
    return SocketResult::Failed;  // no thread could be started
  }

  // The job's own descriptor is the one that cancels; Done becoming readable is the Ok case.
  SocketResult waited = WaitFor(lookup->Done.Fd(), POLLIN, wake, deadline);
  if (waited != SocketResult::Ok) return waited;
  std::lock_guard<std::mutex> hold(lookup->Mutex);
  if (lookupError) *lookupError = lookup->Result;
  // These two codes say the name has no address; others, such as a temporary name server failure,
  // say the lookup itself went wrong and become Failed.
  if (lookup->Result != 0)
    return lookup->Result == EAI_NONAME || lookup->Result == EAI_NODATA ? SocketResult::NotFound
                                                                        : SocketResult::Failed;
  for (CSocketAddress& a : lookup->Addresses) {
    // A replacement resolver may ignore the family it was asked for.
    if (family != AF_UNSPEC && a.Family() != family) continue;
    SetPort(a, port);
    out.push_back(a);
  }
  return out.empty() ? SocketResult::NotFound : SocketResult::Ok;
}

// ---- sockets --------------------------------------------------------------

CSocket::CSocket(CSocket&& other) noexcept
    : m_Fd(other.m_Fd),
      m_Unused(other.m_Unused),
      m_Family(other.m_Family),
      m_NoDelay(other.m_NoDelay),
      m_NoDelaySet(other.m_NoDelaySet),
      m_LastResult(other.m_LastResult),
      m_LastError(other.m_LastError) {
  // Leaves the source closed, so its destructor does not close the descriptor that now belongs
  // here.
  other.m_Fd = -1;
}

CSocket& CSocket::operator=(CSocket&& other) noexcept {
  // Moving an object onto itself would otherwise close the descriptor it is about to keep.
  if (this != &other) {
    Close();
    m_Fd = other.m_Fd;
    m_Unused = other.m_Unused;
    m_Family = other.m_Family;
    m_NoDelay = other.m_NoDelay;
    m_NoDelaySet = other.m_NoDelaySet;
    m_LastResult = other.m_LastResult;
    m_LastError = other.m_LastError;
    other.m_Fd = -1;
  }
  return *this;
}

// Also records successes, as Fail(SocketResult::Ok, 0). It resets m_LookupError, so a caller with
// a lookup code must store it afterwards.
SocketResult CSocket::Fail(SocketResult result, int error) noexcept {
  m_LastResult = result;
  m_LastError = error;
  m_LookupError = 0;
  return result;
}

std::string CSocket::LastReason() const {
  if (m_LastResult == SocketResult::Ok) return {};
  // Only Failed has a system error worth quoting; the other results describe themselves.
  if (m_LastResult != SocketResult::Failed) return SocketResultText(m_LastResult);
  if (m_LookupError != 0) return ::gai_strerror(m_LookupError);
  if (m_LastError == 0) return "failed";
  char buffer[256];
  // This is the GNU strerror_r, which returns the text and may leave buffer unused, so the
  // returned pointer is what counts. It becomes a std::string before buffer goes out of scope.
  return ::strerror_r(m_LastError, buffer, sizeof buffer);
}

BOOL CSocket::Create(int family) {
  Close();
  m_Fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_Fd < 0) {
    Fail(SocketResult::Failed, errno);
    return FALSE;
  }
  // The option belongs to a descriptor, not to this object, so a new socket starts without it and
  // m_NoDelay is applied again.
  m_NoDelaySet = false;
  if (m_NoDelay) ApplyNoDelay();
  m_Unused = true;
  m_Family = family;
  m_LastResult = SocketResult::Ok;
  return TRUE;
}

// Turning it off leaves an open socket as it is; the wish takes effect at the next Create.
void CSocket::SetNoDelay(BOOL on) noexcept {
  m_NoDelay = on != FALSE;
  if (m_NoDelay && m_Fd >= 0) ApplyNoDelay();
}

// Needs an open socket. m_NoDelaySet limits this to one system call per descriptor, which matters
// because SendAll may come here after each partial send.
void CSocket::ApplyNoDelay() noexcept {
  if (m_NoDelaySet) return;
  int one = 1;
  ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_NoDelaySet = true;
}

// Takes ownership: Close or the destructor will close fd.
void CSocket::Attach(int fd) {
  Close();
  m_Fd = fd;
  // An attached descriptor is already in use, so ConnectByName must not take it for a fresh one.
  m_Unused = false;
  m_NoDelaySet = false;
  if (fd >= 0) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// May be called repeatedly. The last result and error are kept, so the reason for a failure can
// still be read after closing.
void CSocket::Close() noexcept {
  if (m_Fd >= 0) {
    ::close(m_Fd);
    m_Fd = -1;
  }
  m_Unused = false;
  m_NoDelaySet = false;
}

SocketResult CSocket::Connect(const CSocketAddress& address, const CWakeDescriptor& wake,
                              CDeadline deadline) {
  if (!address.IsSet()) return Fail(SocketResult::Failed, EINVAL);
  if (wake.IsWoken()) return Fail(SocketResult::Cancelled, ECANCELED);
  if (m_Fd < 0 && !Create(address.Family())) return m_LastResult;
  m_Unused = false;  // a failed attempt leaves the socket unusable for another
  int rc;
  do rc = ::connect(m_Fd, address.Raw(), address.Length());
  while (rc < 0 && errno == EINTR);
  if (rc == 0) return Fail(SocketResult::Ok, 0);
  // A non-blocking connect normally answers EINPROGRESS; the outcome then shows when the socket
  // polls writable.
  if (errno != EINPROGRESS) return Fail(SocketResult::Failed, errno);
  short reported = 0;
  SocketResult waited = WaitFor(m_Fd, POLLOUT, wake, deadline, &reported);
  if (waited != SocketResult::Ok)
    return Fail(waited, waited == SocketResult::TimedOut ? ETIMEDOUT : ECANCELED);
  // A failed attempt always shows as an error or a hang-up; writable
  // without either is a connection, so only a failure asks for its error.
  if (!(reported & (POLLERR | POLLHUP))) return Fail(SocketResult::Ok, 0);
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the outcome of the attempt, for example ECONNREFUSED; if even the query fails,
  // its own errno is reported.
  if (::getsockopt(m_Fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
  if (error != 0) return Fail(SocketResult::Failed, error);
  return Fail(SocketResult::Ok, 0);
}

SocketResult CSocket::ConnectByName(const char* host, WORD port, const CWakeDescriptor& wake,
                                    CDeadline deadline, int family) {
  std::vector<CSocketAddress> addresses;
  int lookupError = 0;
  SocketResult resolved = ResolveHost(host, port, family, addresses, wake, deadline, &lookupError);
  if (resolved != SocketResult::Ok) {
    // Must precede the next line, since Fail clears m_LookupError.
    Fail(resolved, 0);
    m_LookupError = lookupError;
    return resolved;
  }
  SocketResult result = SocketResult::Failed;
  for (const CSocketAddress& a : addresses) {
    // Each address gets a fresh socket: a failed connect leaves the old
    // one unusable, and the next address may be of another family. One
    // that Create made for the family and nothing has used is fresh.
    if (!IsUnused(a.Family())) Close();
    result = Connect(a, wake, deadline);
    // Only Failed moves on to the next address. One deadline and one wake descriptor cover all of
    // them, so after a timeout or a wake-up the next attempt would end the same way.
    if (result == SocketResult::Ok || result == SocketResult::Cancelled || result == SocketResult::TimedOut)
      break;
  }
  // The failed attempt's reason survives this for LastReason.
  if (result != SocketResult::Ok) Close();
  return result;
}

size_t CSocket::SendAll(const void* data, size_t size, const CWakeDescriptor& wake, CDeadline deadline) {
  const char* p = static_cast<const char*>(data);
  size_t sent = 0;
  // Covers a size of 0, where the loop does not run and the result must still be Ok.
  m_LastResult = SocketResult::Ok;
  if (m_Fd < 0) {
    Fail(SocketResult::Failed, EBADF);
    return 0;
  }
  // If 65536 of 102400 bytes are accepted, the next turn offers the remaining 36864 from p + sent.
  // After a failure, sent still tells how much the system took.
  while (sent < size) {
    if (wake.IsWoken()) {
      Fail(SocketResult::Cancelled, ECANCELED);
      break;
    }
    // MSG_NOSIGNAL makes a closed connection answer EPIPE; otherwise SIGPIPE would by default end
    // the process.
    ssize_t n = ::send(m_Fd, p + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      // What did not fit goes out as soon as there is room, not when the
      // peer has acknowledged what went before.
      if (sent < size) ApplyNoDelay();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The deadline is checked only here, when the send buffer is full; bytes accepted at once
      // are sent even after it.
      SocketResult waited = WaitFor(m_Fd, POLLOUT, wake, deadline);
      if (waited != SocketResult::Ok) {
        Fail(waited, waited == SocketResult::TimedOut ? ETIMEDOUT : ECANCELED);
        break;
      }
      continue;
    }
    // A send of 0 bytes sets no errno, so it is reported as EPIPE and does not spin in the loop.
    Fail(SocketResult::Failed, n < 0 ? errno : EPIPE);
    break;
  }
  return sent;
}

long CSocket::Receive(void* buffer, size_t size, const CWakeDescriptor& wake, CDeadline deadline) {
  if (m_Fd < 0) {
    Fail(SocketResult::Failed, EBADF);
    return -1;
  }
  for (;;) {
    // A woken job must not go on reading data that is already waiting.
    if (wake.IsWoken()) {
      Fail(SocketResult::Cancelled, ECANCELED);
      return -1;
    }
    // Reads before waiting, so data already received is returned even when the deadline has
    // passed.
    ssize_t n = ::recv(m_Fd, buffer, size, 0);
    if (n >= 0) {
      // The end of the stream (0) also counts as Ok; the caller tells it apart by the count.
      Fail(SocketResult::Ok, 0);
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail(SocketResult::Failed, errno);
      return -1;
    }
    SocketResult waited = WaitFor(m_Fd, POLLIN, wake, deadline);
    if (waited != SocketResult::Ok) {
      Fail(waited, waited == SocketResult::TimedOut ? ETIMEDOUT : ECANCELED);
      return -1;
    }
  }
}

void CSocket::ShutdownSend() noexcept {
  if (m_Fd >= 0) ::shutdown(m_Fd, SHUT_WR);
}

namespace {

BOOL QueryAddress(int fd, int (*query)(int, sockaddr*, socklen_t*), CSocketAddress& out) {
  if (fd < 0) return FALSE;
  // Goes in as the room available and comes back as the length of the address written.
  socklen_t length = sizeof(sockaddr_storage);
  if (query(fd, out.Raw(), &length) < 0) return FALSE;
  // Makes IsSet true; when the query fails, the length in out stays as it was.
  out.SetLength(length);
  return TRUE;
}

}  // namespace

BOOL CSocket::GetPeerAddress(CSocketAddress& out) const { return QueryAddress(m_Fd, ::getpeername, out); }

BOOL CSocket::GetLocalAddress(CSocketAddress& out) const { return QueryAddress(m_Fd, ::getsockname, out); }
