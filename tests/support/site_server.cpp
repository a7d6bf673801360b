/*
 * Serves fixed HTTP replies on the loopback address, with one thread accepting connections and one
 * more for each connection. The constructor opens the listening socket and starts AcceptLoop,
 * which hands each accepted socket to Serve; Serve records the request's target and sends back the
 * reply stored for it. m_Mutex guards the replies, the recorded targets and the thread list.
 * Blocking waits for input go through WaitReadable, so one write to the event descriptor m_Stop in
 * the destructor ends them all.
 */
#include "tests/support/site_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

const std::string kNotFound =
    "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found";

// Waits until fd can be read or the server stops; false on the stop.
bool WaitReadable(int fd, int stop) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The stop wins when both descriptors are ready. Nothing reads the event counter back, so
    // after one write it stays readable for every thread that polls it.
    if (p[1].revents) return false;
    if (p[0].revents) return true;
  }
}

}  // namespace

CSiteServer::CSiteServer() {
  m_Stop = ::eventfd(0, EFD_CLOEXEC);
  m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Stop < 0 || m_Listen < 0) throw std::runtime_error("site server: no socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // The port in the address is still 0, so the kernel picks a free one; getsockname then writes
  // the chosen port back into the same structure.
  if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(m_Listen, 128) < 0 ||
      ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &length) < 0)
    throw std::runtime_error("site server: cannot listen on 127.0.0.1");
  m_Port = ntohs(a.sin_port);
  m_Acceptor = std::thread([this] { AcceptLoop(); });
}

CSiteServer::~CSiteServer() {
  std::uint64_t one = 1;
  if (::write(m_Stop, &one, sizeof one) < 0) {
    // The threads are still told through the closed sockets below.
  }
  // The acceptor goes first because it alone adds to m_Threads; after this join the list can't
  // grow.
  m_Acceptor.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // The threads are taken out under the lock but joined without it: Serve locks m_Mutex too, so
    // joining while holding it could deadlock.
    threads.swap(m_Threads);
  }
  for (std::thread& t : threads) t.join();
  ::close(m_Listen);
  ::close(m_Stop);
}

void CSiteServer::Page(const std::string& path, std::string reply) {
  std::lock_guard<std::mutex> hold(m_Mutex);
  m_Pages[path] = std::move(reply);
}

std::string CSiteServer::Url(std::string_view path) const {
  // The path needs its own leading slash, since it is put straight after the port.
  return "http://127.0.0.1:" + std::to_string(m_Port) + std::string(path.empty() ? "/" : path);
}

std::vector<std::string> CSiteServer::Requested() const {
  std::lock_guard<std::mutex> hold(m_Mutex);
  return m_Requested;
}

int CSiteServer::Count(const std::string& path) const {
  std::lock_guard<std::mutex> hold(m_Mutex);
  return static_cast<int>(std::count(m_Requested.begin(), m_Requested.end(), path));
}

void CSiteServer::AcceptLoop() {
  while (WaitReadable(m_Listen, m_Stop)) {
    int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> hold(m_Mutex);
    // fd is captured by value because each round of the loop has its own. Finished threads stay in
    // the list until the destructor joins them.
    m_Threads.emplace_back([this, fd] { Serve(fd); });
  }
}

void CSiteServer::Serve(int fd) {
  std::string request;
  char buffer[4096];
  // Reading ends at the blank line after the headers, so a request body isn't waited for. The size
  // is tested before each read, so the text can pass 65536 by just under one buffer.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
         WaitReadable(fd, m_Stop)) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // "GET /path HTTP/1.0": the target is the second word.
  std::string target;
  size_t first = request.find(' ');
  if (first != std::string::npos) {
    size_t second = request.find(' ', first + 1);
    // For "GET /a?x=1 HTTP/1.0" the spaces are at 3 and 10, which gives 6 characters from position
    // 4: "/a?x=1". Without a second space the target stays empty.
    if (second != std::string::npos) target = request.substr(first + 1, second - first - 1);
  }
  std::string reply;
  {
    std::lock_guard<std::mutex> hold(m_Mutex);
    // Recorded before the reply goes out, so a client that has its answer is already counted.
    if (!target.empty()) m_Requested.push_back(target);
    auto page = m_Pages.find(target);
    reply = page != m_Pages.end() ? page->second : kNotFound;
  }
  size_t sent = 0;
  while (sent < reply.size()) {
    // send may take only part of the reply, hence the loop; MSG_NOSIGNAL turns a vanished client
    // into an error return instead of SIGPIPE.
    ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Until the client has read everything and closed, so it never sees a reset.
  while (WaitReadable(fd, m_Stop) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}
