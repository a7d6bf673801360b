// delayserver: serves a folder over HTTP/1.0 on 127.0.0.1 and holds every
// answer for a fixed time before sending it, so a client's throughput is
// bound by latency and by how many requests it keeps going at once. One
// thread per connection; each answer closes its connection.
//
//   delayserver ROOT DELAY_MS [PORT]
//
// Prints "port N" once it listens. On SIGTERM or SIGINT it prints one line
// of figures and ends: answers sent, the most held at once, and the mean
// number held at once between the first request and the last answer. With
// DELAYSERVER_TRACE set to a file name it also writes one line per
// connection there: the microseconds (from the first request) at which it
// was accepted, its request was read, its answer was sent and it closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string g_Root;
std::chrono::milliseconds g_Delay{0};

std::mutex g_Mutex;  // guards the figures below
long g_Answers = 0;
int g_Held = 0;
int g_MostHeld = 0;
double g_HeldSeconds = 0;  // sum over answers of the time each was held
Clock::time_point g_First, g_Last;
bool g_Any = false;
struct CTrace {
  Clock::time_point Accepted, Read, Sent, Closed;
};
std::vector<CTrace> g_Traces;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The request path decoded, without its query; empty when it is not a
// plain path inside the root.
std::string LocalPath(const std::string& target) {
  std::string path;
  for (size_t i = 0; i < target.size() && target[i] != '?' && target[i] != '#'; ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
        HexValue(target[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
      i += 2;
    } else {
      path += target[i];
    }
  }
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  if (path.find("/../") != std::string::npos ||
      (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
    return {};
  if (path.back() == '/') path += "index.html";
  return g_Root + path;
}

const char* ContentType(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "css") return "text/css";
  if (ext == "js") return "application/javascript";
  if (ext == "gif") return "image/gif";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

bool ReadWhole(const std::string& path, std::string& body) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  body.clear();
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0)
      ok = false;
    else
      body.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

void SendAll(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void Serve(int fd, Clock::time_point accepted) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    request.append(buffer, static_cast<size_t>(n));
  }
  const Clock::time_point start = Clock::now();
  {
    std::lock_guard<std::mutex> hold(g_Mutex);
    if (!g_Any) g_First = start;
    g_Any = true;
    g_MostHeld = std::max(g_MostHeld, ++g_Held);
  }
  std::string reply;
  const size_t sp1 = request.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
  const std::string method = request.substr(0, sp1);
  const std::string path = sp2 == std::string::npos ? "" : LocalPath(request.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string body;
  if ((method == "GET" || method == "HEAD") && !path.empty() && ReadWhole(path, body)) {
    reply = "HTTP/1.0 200 OK\r\nContent-Type: " + std::string(ContentType(path)) +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (method == "GET") reply += body;
  } else {
    reply = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found";
  }
  std::this_thread::sleep_until(start + g_Delay);
  SendAll(fd, reply);
  const Clock::time_point sent = Clock::now();
  ::shutdown(fd, SHUT_WR);
  // Drain what the client still sends so that the close is orderly.
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
  const Clock::time_point end = Clock::now();
  std::lock_guard<std::mutex> hold(g_Mutex);
  --g_Held;
  ++g_Answers;
  g_HeldSeconds += std::chrono::duration<double>(end - start).count();
  g_Last = end;
  g_Traces.push_back({accepted, start, sent, end});
}

void WriteTrace(const char* file) {
  FILE* out = std::fopen(file, "w");
  if (!out) return;
  auto us = [](Clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(t - g_First).count());
  };
  for (const CTrace& t : g_Traces)
    std::fprintf(out, "%lld %lld %lld %lld\n", us(t.Accepted), us(t.Read), us(t.Sent), us(t.Closed));
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: delayserver ROOT DELAY_MS [PORT]\n");
    return 2;
  }
  g_Root = argv[1];
  g_Delay = std::chrono::milliseconds(std::atol(argv[2]));
  const int port = argc == 4 ? std::atoi(argv[3]) : 0;

  // The signals are taken by sigwait below, not by any thread.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1024) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "delayserver: cannot listen: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  std::thread([listener] {
    for (;;) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
        return;
      }
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::thread(Serve, fd, Clock::now()).detach();
    }
  }).detach();

  int signal = 0;
  sigwait(&stop, &signal);
  std::lock_guard<std::mutex> hold(g_Mutex);
  const double span = g_Any ? std::chrono::duration<double>(g_Last - g_First).count() : 0;
  std::printf("answers %ld most_held %d mean_held %.2f span_s %.3f\n", g_Answers, g_MostHeld,
              span > 0 ? g_HeldSeconds / span : 0.0, span);
  std::fflush(stdout);
  if (const char* trace = std::getenv("DELAYSERVER_TRACE")) WriteTrace(trace);
  std::_Exit(0);
}
