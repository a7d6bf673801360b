/*
 * Plays a list of recorded steps to each accepted client, so a test decides what a peer sends,
 * when, and how the connection ends. One acceptor thread gives each new socket a script and a
 * thread of its own, which runs Serve: Play walks the steps, then CloseConnection ends the stream.
 * The queue, requests, marks, released gates and counters are shared under one mutex, and changes
 * a test can wait for are announced through m_Changed. Blocking waits on sockets also poll m_Stop,
 * an eventfd that is written once and never read, so it stays readable and wakes every thread at
 * shutdown.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// ---- script ---------------------------------------------------------------

CServerScript& CServerScript::Expect() {
  // Nothing touches a socket here: a call appends a step and returns the same script for chaining,
  // and Play acts on the steps later.
  m_Steps.push_back({Step::Expect, {}});
  return *this;
}

CServerScript& CServerScript::ExpectLine() {
  m_Steps.push_back({Step::ExpectLine, {}});
  return *this;
}

CServerScript& CServerScript::ExpectUntilClose() {
  m_Steps.push_back({Step::ExpectUntilClose, {}});
  return *this;
}

CServerScript& CServerScript::Send(std::string bytes) {
  m_Steps.push_back({Step::Send, std::move(bytes)});
  return *this;
}

CServerScript& CServerScript::Mark(std::string name) {
  m_Steps.push_back({Step::Mark, std::move(name)});
  return *this;
}

CServerScript& CServerScript::WaitFor(std::string gate) {
  m_Steps.push_back({Step::WaitFor, std::move(gate)});
  return *this;
}

CServerScript& CServerScript::WaitForClientClose() {
  m_Steps.push_back({Step::WaitForClientClose, {}});
  return *this;
}

CServerScript& CServerScript::Close() {
  m_Steps.push_back({Step::Close, {}});
  return *this;
}

CServerScript& CServerScript::Reset() {
  m_Steps.push_back({Step::Reset, {}});
  return *this;
}

CServerScript& CServerScript::Answer(Handler handler) {
  m_Steps.push_back({Step::Answer, {}, std::move(handler)});
  return *this;
}

CServerScript& CServerScript::Trickle(std::string bytes, std::chrono::milliseconds gap, std::size_t piece) {
  // A piece of 0 becomes 1, because TrickleBytes advances by this amount and would otherwise never
  // get past the first byte.
  m_Steps.push_back({Step::Trickle, std::move(bytes), {}, gap, piece == 0 ? 1 : piece});
  return *this;
}

// ---- server ---------------------------------------------------------------

struct CScriptedServer::Connection {
  int Fd = -1;    // guarded by the server's mutex once the thread runs
  int Wake = -1;  // eventfd: a gate was released
  // Set by the acceptor before the thread starts; afterwards only the connection's thread reads
  // it, so it needs no lock.
  CServerScript Script;
  std::string Pending;  // read from the client, not yet part of a request
  std::thread Thread;
  // Set under the mutex as the last thing Serve does to the connection; Reap takes it as leave to
  // join and delete.
  bool Done = false;

  // The join comes first because the thread still uses both descriptors. Serve leaves Fd at -1, so
  // the close here matters only for a socket whose thread never ran. The caller must not hold the
  // server's mutex, which the thread may need in order to finish.
  ~Connection() {
    if (Thread.joinable()) Thread.join();
    if (Fd >= 0) ::close(Fd);
    if (Wake >= 0) ::close(Wake);
  }
};

CScriptedServer::CScriptedServer(const char* address) : m_Address(address) {
  m_Stop = ::eventfd(0, EFD_CLOEXEC);
  m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Stop < 0 || m_Listen < 0) throw std::runtime_error("scripted server: no socket");
  int one = 1;
  ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Only addresses whose first octet is 127 are accepted, so a test server can't be reached from
  // another machine. The shift by 24 leaves just that octet, once ntohl has put it in the top
  // byte.
  if (::inet_pton(AF_INET, m_Address.c_str(), &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127)
    throw std::runtime_error("scripted server: not a loopback address: " + m_Address);
  // Port 0 lets the kernel pick a free port; getsockname below writes the choice back into the
  // same structure.
  a.sin_port = 0;
  socklen_t length = sizeof a;
  if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(m_Listen, 512) < 0 ||
      ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &length) < 0)
    throw std::runtime_error(std::string("scripted server: cannot listen: ") + std::strerror(errno));
  m_Port = ntohs(a.sin_port);
  // Started last, since the loop uses both descriptors from its first poll.
  m_Acceptor = std::thread([this] { AcceptLoop(); });
}

CScriptedServer::~CScriptedServer() {
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // Set under the same lock as the shutdowns: a connection is either in the list already and
    // shut down here, or the acceptor sees the flag and drops it.
    m_Stopping = true;
    // A thread blocked in send() to a client that does not read is
    // freed by the shutdown; every other wait also watches m_Stop.
    for (auto& c : m_Connections)
      if (c->Fd >= 0) ::shutdown(c->Fd, SHUT_RDWR);
  }
  std::uint64_t one = 1;
  ssize_t ignored = ::write(m_Stop, &one, sizeof one);
  (void)ignored;
  m_Changed.notify_all();
  // The acceptor must be gone before the list is taken, or it could still add a connection to it.
  if (m_Acceptor.joinable()) m_Acceptor.join();
  std::list<std::unique_ptr<Connection>> all;
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // Moved out so that the joins run without the mutex, which the connection threads need to
    // record their end.
    all.swap(m_Connections);
  }
  all.clear();  // joins every connection thread
  ::close(m_Listen);
  ::close(m_Stop);
}

std::string CScriptedServer::Url(std::string_view path) const { return Url("http", path); }

std::string CScriptedServer::Url(std::string_view scheme, std::string_view path) const {
  std::string url(scheme);
  url += "://" + m_Address + ":";
  url += std::to_string(m_Port);
  // A missing slash is supplied, so "a.txt" and "/a.txt" give the same URL and an empty path gives
  // "/".
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

void CScriptedServer::Add(CServerScript script) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  m_Queue.push_back(std::move(script));
}

void CScriptedServer::SetDefault(CServerScript script) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  m_Default = std::make_unique<CServerScript>(std::move(script));
}

std::vector<std::string> CScriptedServer::Requests() const {
  std::lock_guard<std::mutex> hold(m_Mutex);
  // Returns a copy, so the caller can examine it while connection threads go on appending.
  return m_Requests;
}

std::size_t CScriptedServer::ConnectionsAccepted() const {
  std::lock_guard<std::mutex> hold(m_Mutex);
  return m_Accepted;
}

std::size_t CScriptedServer::ConnectionsDone() const {
  std::lock_guard<std::mutex> hold(m_Mutex);
  return m_Done;
}

bool CScriptedServer::WaitForMark(const std::string& name, std::size_t count,
                                  std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_Mutex);
  // The predicate is tested before the first sleep, so marks set earlier count. Every passage is
  // an entry in the multiset: a script that marks the same name twice contributes 2.
  return m_Changed.wait_for(hold, limit, [&] { return m_Marks.count(name) >= count; });
}

bool CScriptedServer::WaitForConnectionsDone(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_Mutex);
  return m_Changed.wait_for(hold, limit, [&] { return m_Done >= count; });
}

bool CScriptedServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_Mutex);
  return m_Changed.wait_for(hold, limit, [&] { return m_Requests.size() >= count; });
}

void CScriptedServer::Release(const std::string& gate) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  // The gate is recorded before the wake-ups are written. Every connection is woken, whichever
  // gate it waits for, and Hold looks its own gate up again.
  m_Released.insert(gate);
  std::uint64_t one = 1;
  for (auto& c : m_Connections) {
    ssize_t ignored = ::write(c->Wake, &one, sizeof one);
    (void)ignored;
  }
}

// Called by the acceptor before it sets up each new connection, so ended threads don't pile up
// during a long test. Those that end after the last accept are joined by the destructor.
void CScriptedServer::Reap() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    for (auto it = m_Connections.begin(); it != m_Connections.end();) {
      // Taken before the splice, which moves the node to the other list; stepping on from it
      // afterwards would walk the wrong list.
      auto next = std::next(it);
      if ((*it)->Done) finished.splice(finished.end(), m_Connections, it);
      it = next;
    }
  }
  finished.clear();  // joins outside the lock
}

void CScriptedServer::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{m_Listen, POLLIN, 0}, {m_Stop, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Without this, a small Send could be held back until the client acknowledged the one before
    // it, which would blur the timing a script sets.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Reap();
    auto c = std::make_unique<Connection>();
    c->Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Connection* raw = c.get();
    {
      std::lock_guard<std::mutex> hold(m_Mutex);
      // The socket is not yet stored in the connection, so it is closed by hand on this path.
      if (m_Stopping) {
        ::close(fd);
        return;
      }
      c->Fd = fd;
      if (!m_Queue.empty()) {
        c->Script = std::move(m_Queue.front());
        m_Queue.pop_front();
      } else if (m_Default) {
        // Copied, not moved, because the default serves any number of connections. With neither a
        // queued nor a default script the step list is empty and Serve closes at once.
        c->Script = *m_Default;
      }
      ++m_Accepted;
      m_Connections.push_back(std::move(c));
      // Started with the mutex held: Serve has to take it before it can set Done, so Thread is
      // assigned by the time Reap may join it.
      raw->Thread = std::thread([this, raw] { Serve(*raw); });
    }
    m_Changed.notify_all();
  }
}

// Waits until the gate is released (gate set) or the client closes; false
// when the server is stopping or the client went away.
bool CScriptedServer::Hold(Connection& c, const std::string* gate) {
  char scratch[4096];
  for (;;) {
    if (gate) {
      std::lock_guard<std::mutex> hold(m_Mutex);
      // Looked up before every poll. A release that falls between this check and the poll leaves
      // Wake readable, so the poll returns at once and no release is lost.
      if (m_Released.count(*gate)) return true;
    }
    // With a gate, POLLIN is not asked for: bytes the client sends meanwhile stay in the socket
    // for a later Expect and don't make the poll spin. Without a gate they are read and dropped,
    // as that is how the end of the stream is found.
    pollfd p[3] = {{c.Fd, static_cast<short>(gate ? POLLRDHUP : (POLLIN | POLLRDHUP)), 0},
                   {m_Stop, POLLIN, 0},
                   {c.Wake, POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p[1].revents) return false;
    if (p[2].revents) {
      std::uint64_t value;
      // Reading sets the eventfd back to zero; otherwise a release of some other gate would keep
      // the poll returning at once.
      ssize_t ignored = ::read(c.Wake, &value, sizeof value);
      (void)ignored;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLRDHUP)) {
      if (gate) return false;
    }
    if (!gate && p[0].revents) {
      ssize_t n = ::recv(c.Fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;  // the client closed: what we waited for
    }
  }
}

namespace {

// The value of Content-Length in a header block, 0 when absent.
std::size_t AnnouncedLength(const std::string& header) {
  std::size_t at = 0;
  // Each pass moves to the start of the next line, so the request line is never examined. The name
  // is matched without regard to case and the first match wins; strtoull skips the blank before
  // the number.
  while ((at = header.find('\n', at)) != std::string::npos) {
    ++at;
    static const char name[] = "content-length:";
    if (header.size() - at >= sizeof name - 1 &&
        ::strncasecmp(header.c_str() + at, name, sizeof name - 1) == 0)
      return static_cast<std::size_t>(std::strtoull(header.c_str() + at + sizeof name - 1, nullptr, 10));
  }
  return 0;
}

}  // namespace

// Takes one request off the front of Pending, reading more from the socket only while it is
// incomplete. False means the server is stopping or the stream ended or failed first; a partial
// request is then not recorded.
bool CScriptedServer::ReadRequest(Connection& c, CServerScript::Step::Kind kind, std::string* copy) {
  using Step = CServerScript::Step;
  std::string& text = c.Pending;
  char buffer[16384];
  for (;;) {
    // The length of the request once the bytes hold all of it.
    std::size_t complete = std::string::npos;
    if (kind == Step::ExpectLine) {
      std::size_t lf = text.find('\n');
      if (lf != std::string::npos) complete = lf + 1;
    } else if (kind == Step::Expect) {
      std::size_t end = text.find("\r\n\r\n");
      std::size_t terminator = 4;
      std::size_t bare = text.find("\n\n");
      // Whichever blank line comes first ends the header, so clients that send bare LFs are
      // understood too.
      if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
        end = bare;
        terminator = 2;
      }
      if (end != std::string::npos) {
        // For example, "POST / HTTP/1.0", "Content-Length: 3", a blank line and "abc", with CR LF
        // line ends: the header's end is found at 34, so 34 + 4 + 3 = 41 bytes are wanted.
        std::size_t wanted = end + terminator + AnnouncedLength(text.substr(0, end + terminator));
        if (text.size() >= wanted) complete = wanted;
      }
    }
    if (complete != std::string::npos) {
      std::string request = text.substr(0, complete);
      // Bytes past the request stay in Pending. The next call examines them before it polls, as
      // the client may have nothing more to send.
      text.erase(0, complete);
      if (copy) *copy = request;
      {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Requests.push_back(std::move(request));
      }
      m_Changed.notify_all();
      return true;
    }
    pollfd p[2] = {{c.Fd, POLLIN, 0}, {m_Stop, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p[1].revents) return false;
    ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      // ExpectUntilClose never sets complete, so this is its only successful way out; a reset
      // counts as an end just like an orderly close.
      if (kind != Step::ExpectUntilClose) return false;
      std::lock_guard<std::mutex> hold(m_Mutex);
      m_Requests.push_back(std::move(text));
      text.clear();
      m_Changed.notify_all();
      return true;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void CScriptedServer::CloseConnection(Connection& c, bool reset) {
  int fd;
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    fd = c.Fd;
    // Cleared under the mutex before the descriptor is closed, so the destructor can't shut down a
    // number the kernel has since given to another socket. From here on m_Stop is what ends the
    // wait below.
    c.Fd = -1;
  }
  if (fd < 0) return;
  if (reset) {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else {
    // Closing with unread bytes from the client would make the kernel
    // send a reset; send the end of the stream and let the client close
    // first, so it always sees an orderly end.
    ::shutdown(fd, SHUT_WR);
    char scratch[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {m_Stop, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents) break;
      ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
  }
  ::close(fd);
}

bool CScriptedServer::SendBytes(Connection& c, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The send blocks and may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
    // vanished client into an error return, where SIGPIPE would end the test process.
    ssize_t n = ::send(c.Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool CScriptedServer::TrickleBytes(Connection& c, const CServerScript::Step& step) {
  const std::string& bytes = step.Text;
  const std::chrono::milliseconds gap = step.Gap;
  for (std::size_t i = 0; i < bytes.size(); i += step.Piece) {
    // Gaps lie only between pieces: 5 bytes in pieces of 2 go out as 2, 2 and 1 with two gaps.
    if (i > 0) {
      // The gap, cut short by the server going away or the client
      // closing its end.
      pollfd p[2] = {{c.Fd, POLLRDHUP, 0}, {m_Stop, POLLIN, 0}};
      int ready = ::poll(p, 2, static_cast<int>(gap.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0 && (p[1].revents || (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)))) return false;
    }
    if (!SendBytes(c, bytes.substr(i, step.Piece))) return false;
  }
  return true;
}

bool CScriptedServer::Play(Connection& c, const CServerScript& script, bool& reset) {
  for (const CServerScript::Step& step : script.Steps()) {
    bool go = true;
    switch (step.What) {
      case CServerScript::Step::Expect:
      case CServerScript::Step::ExpectLine:
      case CServerScript::Step::ExpectUntilClose:
        go = ReadRequest(c, step.What);
        break;
      case CServerScript::Step::Answer: {
        std::string request;
        // The handler runs without the mutex, so it may call the server's own methods. Its steps
        // are played by a nested call that shares reset; a Close or Reset among them ends the
        // outer script too, while simply running out of steps lets it go on.
        go = ReadRequest(c, CServerScript::Step::Expect, &request) && Play(c, step.Respond(request), reset);
        break;
      }
      case CServerScript::Step::Send:
        go = SendBytes(c, step.Text);
        break;
      case CServerScript::Step::Trickle:
        go = TrickleBytes(c, step);
        break;
      case CServerScript::Step::Mark: {
        std::lock_guard<std::mutex> hold(m_Mutex);
        m_Marks.insert(step.Text);
        m_Changed.notify_all();
        break;
      }
      case CServerScript::Step::WaitFor:
        go = Hold(c, &step.Text);
        break;
      case CServerScript::Step::WaitForClientClose:
        // Without a gate Hold can only return false, so the result says nothing, and steps after
        // this one are not played.
        Hold(c, nullptr);
        go = false;
        break;
      case CServerScript::Step::Close:
        go = false;
        break;
      case CServerScript::Step::Reset:
        reset = true;
        go = false;
        break;
    }
    if (!go) return false;
  }
  return true;
}

void CScriptedServer::Serve(Connection& c) {
  bool reset = false;
  Play(c, c.Script, reset);
  // Closed before Done is counted, so when WaitForConnectionsDone succeeds the sockets of those
  // connections are already closed.
  CloseConnection(c, reset);
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    c.Done = true;
    ++m_Done;
  }
  m_Changed.notify_all();
}

// ---- replies --------------------------------------------------------------

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // A code outside the table still gets a reason, so HttpReply can form a complete status line
      // for any number.
      return "Status";
  }
}

}  // namespace

std::string HttpReply(int status, std::string_view type, std::string_view body, bool announce,
                      std::string_view extraHeaders) {
  std::string reply = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  if (!type.empty()) reply += "Content-Type: " + std::string(type) + "\r\n";
  // With announce off the client has no length to go by and must take the end of the connection as
  // the end of the body. The length counts the body only: "no" gives 2.
  if (announce) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += extraHeaders;
  reply += "\r\n";
  reply += body;
  return reply;
}

std::uint16_t ClosedLoopbackPort() {
  // Bound and closed again without listening: the kernel does not hand
  // the port out again at once, and nothing accepts on it meanwhile.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero so that the kernel chooses one, and getsockname stores it here for the
  // return.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}
