/*
 * Runs nginx, tinyproxy and a small Python FTP server as child processes on the loopback address,
 * for tests to talk to. CServerProcess starts a program, watches it and ends it; the three server
 * classes write a configuration or script into their own folder, start it through that class and
 * wait until it can be used. nginx and tinyproxy are given ports found beforehand and are tried
 * again if one was taken meanwhile, while the FTP server picks its port and prints it to a pipe.
 * The waits have a time limit and mostly sleep on a pidfd, so the end of a process is noticed at
 * once.
 */
#include "tests/e2e/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A name with a slash is checked as it stands; any other is looked up folder by folder. Empty when
// nothing executable is found.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Servers are often installed in the sbin folders, which an ordinary user's PATH may lack. They
  // come last, so PATH has precedence.
  path += ":/usr/sbin:/usr/bin:/sbin:/bin";
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Never negative, because poll takes a negative timeout as "wait forever".
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// A completed connection proves that something listens on the port. It is closed without sending a
// byte, so the server sees an empty connection for each successful try.
bool TryConnect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Continues behind the inserted text, so a replacement that contains `from` is not replaced again.
// `from` must not be empty, as an empty string is found everywhere and the loop would not end.
std::string Substitute(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Tells a port conflict, which is worth another attempt with new ports, from other failures, which
// are not.
bool AddressInUse(const std::string& log) {
  return log.find("Address already in use") != std::string::npos ||
         log.find("address already in use") != std::string::npos;
}

}  // namespace

// ---- the process -------------------------------------------------------------

CServerProcess::~CServerProcess() { Stop(); }

bool CServerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile, bool pipeOutput,
                           std::string& error) {
  // Ends a process left from an earlier start and closes its descriptors, so one object can be
  // started repeatedly.
  Stop();
  const std::string program = FindProgram(argv.at(0));
  if (program.empty()) {
    error = argv[0] + " was not found: install the packages of scripts/packages.txt";
    return false;
  }
  int pipeFds[2] = {-1, -1};
  // With O_CLOEXEC the child does not inherit the two pipe descriptors themselves; it keeps only
  // the copy that dup2 makes as its standard output.
  if (pipeOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order they were added: descriptor 2 must be open on the log before
  // standard output can be made a copy of it.
  if (pipeOutput)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  std::vector<char*> args;
  // The pointers refer to the strings of `argv`, which outlive the call. posix_spawn takes char*
  // but does not change the text.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : m_Environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  // A non-empty m_Environment replaces the inherited environment completely; nothing is merged.
  // The result is an error number, not a value in errno, hence strerror(rc) below.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(),
                       m_Environment.empty() ? environ : env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its writing end, or ReadLine would never see the end of the output
  // after the server has ended.
  if (pipeOutput) ::close(pipeFds[1]);
  if (rc != 0) {
    if (pipeOutput) ::close(pipeFds[0]);
    error = "could not start " + program + ": " + std::strerror(rc);
    return false;
  }
  m_Pid = pid;
  // The descriptor becomes readable when the process ends, which lets poll wait for that. It is -1
  // where the kernel lacks the call, and the waits then fall back to short intervals.
  m_PidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  m_Output = pipeOutput ? pipeFds[0] : -1;
  m_Buffered.clear();
  return true;
}

// Also collects an ended process: its status goes to m_WaitStatus and m_Pid becomes -1, so later
// calls return false at once. m_PidFd stays open until Stop.
bool CServerProcess::IsRunning() {
  if (m_Pid <= 0) return false;
  int status = 0;
  pid_t done = ::waitpid(m_Pid, &status, WNOHANG);
  if (done == 0) return true;
  if (done == m_Pid) m_WaitStatus = status;
  m_Pid = -1;
  return false;
}

// False means the limit passed and the process is still running. Otherwise `waitStatus` is the raw
// value from waitpid, to be read with WIFEXITED and its relatives.
bool CServerProcess::WaitExit(std::chrono::milliseconds limit, int& waitStatus) {
  const auto deadline = Clock::now() + limit;
  while (IsRunning()) {
    if (Clock::now() >= deadline) return false;
    // Woken when the process ends; the bound covers a missing pidfd.
    pollfd p{m_PidFd, POLLIN, 0};
    ::poll(&p, m_PidFd >= 0 ? 1 : 0, std::min(100, MillisecondsUntil(deadline)));
  }
  waitStatus = m_WaitStatus;
  return true;
}

void CServerProcess::Signal(int signal) {
  // As long as the child has not been collected, its number cannot be given to another process, so
  // the signal cannot hit a stranger.
  if (IsRunning()) ::kill(m_Pid, signal);
}

// Returns only once the process has really stopped, since kill merely sends the signal. False when
// it ended instead.
bool CServerProcess::Pause() {
  if (!IsRunning()) return false;
  ::kill(m_Pid, SIGSTOP);
  // Not reaped here (WNOWAIT): an end is left for IsRunning to collect.
  siginfo_t info{};
  int result;
  while ((result = ::waitid(P_PID, static_cast<id_t>(m_Pid), &info, WSTOPPED | WEXITED | WNOWAIT)) != 0 &&
         errno == EINTR) {
  }
  return result == 0 && info.si_code == CLD_STOPPED;
}

// The port is tried before the process is checked, and both before the deadline, so at least one
// attempt is made. `error` is set only on failure.
bool CServerProcess::WaitListening(std::uint16_t port, std::string& error) {
  const auto deadline = Clock::now() + Failsafe;
  for (;;) {
    if (TryConnect(port)) return true;
    if (!IsRunning()) {
      error = "the server ended before it listened on port " + std::to_string(port);
      return false;
    }
    if (Clock::now() >= deadline) {
      error = "the server did not listen on port " + std::to_string(port) + " in time";
      return false;
    }
    // Woken at once when the process ends; otherwise the port is tried
    // again shortly.
    pollfd p{m_PidFd, POLLIN, 0};
    ::poll(&p, m_PidFd >= 0 ? 1 : 0, std::min(25, MillisecondsUntil(deadline)));
  }
}

// Needs a process started with pipeOutput. The line comes without its line feed, and whatever was
// read beyond it stays in m_Buffered for the next call. The deadline covers the whole line, not
// each read.
bool CServerProcess::ReadLine(std::string& line, std::string& error) {
  const auto deadline = Clock::now() + Failsafe;
  for (;;) {
    size_t lf = m_Buffered.find('\n');
    if (lf != std::string::npos) {
      line = m_Buffered.substr(0, lf);
      m_Buffered.erase(0, lf + 1);
      return true;
    }
    pollfd p{m_Output, POLLIN, 0};
    int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
    if (ready <= 0) {
      error = "the server wrote nothing in time";
      return false;
    }
    char buffer[256];
    ssize_t n = ::read(m_Output, buffer, sizeof buffer);
    // Text without a final line feed is not delivered when the output ends.
    if (n <= 0) {
      error = "the server ended before it wrote its port";
      return false;
    }
    m_Buffered.append(buffer, static_cast<size_t>(n));
  }
}

void CServerProcess::Stop() {
  if (m_Pid > 0) {
    ::kill(m_Pid, SIGTERM);
    pollfd p{m_PidFd, POLLIN, 0};
    // The process has five seconds to end by itself; without a pidfd it is killed straight away.
    // SIGKILL also ends a process halted by Pause, for which SIGTERM would stay pending.
    if (m_PidFd < 0 || ::poll(&p, 1, 5000) <= 0) ::kill(m_Pid, SIGKILL);
    int status = 0;
    ::waitpid(m_Pid, &status, 0);
    m_Pid = -1;
  }
  // Outside the block above, because IsRunning may have collected the process already while its
  // descriptors are still open.
  if (m_PidFd >= 0) ::close(m_PidFd);
  if (m_Output >= 0) ::close(m_Output);
  m_PidFd = -1;
  m_Output = -1;
}

std::vector<std::uint16_t> FreeLoopbackPorts(unsigned count) {
  // Every socket stays bound until all are chosen: a port closed at once may
  // come back from the next bind, and two servers of one nginx on one port
  // make it refuse its configuration.
  std::vector<int> fds;
  std::vector<std::uint16_t> ports;
  for (unsigned i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which asks the system to choose one; getsockname then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    if (fd >= 0) fds.push_back(fd);
    // A failure is recorded as port 0, so the result has `count` entries in any case and callers
    // can index it.
    ports.push_back(port);
  }
  // From here on another process can take a port before the server binds it, which is why the
  // callers make several attempts.
  for (int fd : fds) ::close(fd);
  return ports;
}

std::string LogTail(const std::string& path) {
  std::string text = ReadFileText(path);
  const size_t keep = 3000;
  // A log of 3500 bytes gives "..." and the bytes from 500 on.
  return text.size() > keep ? "..." + text.substr(text.size() - keep) : text;
}

// `done` receives the whole text on every round, so it must cope with a half-written file and with
// being called repeatedly. The folder is watched, not the file, because the file may not exist
// yet.
bool WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& done) {
  const auto deadline = Clock::now() + CServerProcess::Failsafe;
  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0)
    ::inotify_add_watch(watch, std::filesystem::path(path).parent_path().c_str(),
                        IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  bool found = false;
  for (;;) {
    // Checked before the deadline, so the text is looked at once more after the last wait.
    if (done(ReadFileText(path))) {
      found = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    // A change of the folder wakes the wait; the short bound covers a
    // change made between the read and the wait.
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, watch >= 0 ? 1 : 0, std::min(100, MillisecondsUntil(deadline))) > 0) {
      char events[4096];
      // Empties the queue, or the next poll would return at once for the same events. The watch is
      // non-blocking, so read fails when nothing is left and ends the loop.
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  if (watch >= 0) ::close(watch);
  return found;
}

// ---- nginx -------------------------------------------------------------------

bool CNginx::Start(const std::string& servers, unsigned ports, std::string& error) {
  const std::string dir = m_Dir.Path();
  for (const char* sub : {"/logs", "/tmp"}) ::mkdir((dir + sub).c_str(), 0755);
  // A port taken by someone else between the probe and nginx's bind is
  // tried again with new ports.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_Ports = FreeLoopbackPorts(ports);
    std::string body = servers;
    // The closing '%' keeps %PORT1% from matching the beginning of %PORT10%.
    for (unsigned i = 0; i < ports; ++i)
      body = Substitute(body, "%PORT" + std::to_string(i) + "%", std::to_string(m_Ports[i]));
    // Without a daemon or a master, the started process is the server itself, so IsRunning and
    // Stop act on the right one and no worker is left behind. The temporary paths keep nginx from
    // using its built-in ones, which a test may not be able to write.
    std::string config =
        "daemon off;\n"
        "master_process off;\n"
        "worker_processes 1;\n"
        "pid %DIR%/nginx.pid;\n"
        "error_log %DIR%/logs/error.log info;\n"
        "events { worker_connections 128; }\n"
        "http {\n"
        "  access_log %DIR%/logs/access.log;\n"
        "  client_body_temp_path %DIR%/tmp/body;\n"
        "  proxy_temp_path %DIR%/tmp/proxy;\n"
        "  fastcgi_temp_path %DIR%/tmp/fastcgi;\n"
        "  uwsgi_temp_path %DIR%/tmp/uwsgi;\n"
        "  scgi_temp_path %DIR%/tmp/scgi;\n"
        "  types { text/html html htm; text/plain txt; image/gif gif; }\n"
        "  default_type application/octet-stream;\n" +
        body + "}\n";
    // The folder is filled in last, over the complete text, so `servers` may use %DIR% as well.
    WriteFileText(dir + "/nginx.conf", Substitute(config, "%DIR%", dir));
    const std::string log = dir + "/logs/error.log";
    if (!m_Process.Start({"nginx", "-e", log, "-p", dir + "/", "-c", dir + "/nginx.conf"},
                         dir + "/logs/stderr.log", false, error))
      return false;
    bool listening = true;
    // After the first port that fails, the others are no longer waited for, and `error` keeps the
    // reason of that failure.
    for (std::uint16_t port : m_Ports) listening = listening && m_Process.WaitListening(port, error);
    if (listening) return true;
    m_Process.Stop();
    const std::string logs = LogTail(log) + LogTail(dir + "/logs/stderr.log");
    // Only a port conflict leads to another round; a faulty configuration would fail again, so it
    // is reported with the logs.
    if (!AddressInUse(logs)) {
      error = "nginx did not start: " + error + "\n" + logs;
      return false;
    }
  }
  error = "nginx found no free port";
  return false;
}

std::string CNginx::Url(unsigned port, const std::string& path, const char* scheme) const {
  // `path` is appended as it is and has to bring its leading slash.
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port(port)) + path;
}

// ---- tinyproxy ---------------------------------------------------------------

bool CTinyproxy::Start(const std::string& extraLines, std::string& error) {
  const std::string dir = m_Dir.Path();
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_Port = FreeLoopbackPorts(1)[0];
    // `extraLines` goes behind the fixed settings and must consist of complete lines.
    WriteFileText(dir + "/tinyproxy.conf", "Port " + std::to_string(m_Port) +
                                               "\n"
                                               "Listen 127.0.0.1\n"
                                               "Timeout 60\n"
                                               "LogFile \"" +
                                               dir +
                                               "/tinyproxy.log\"\n"
                                               "LogLevel Info\n"
                                               "PidFile \"" +
                                               dir +
                                               "/tinyproxy.pid\"\n"
                                               "MaxClients 20\n"
                                               "Allow 127.0.0.1\n"
                                               "DisableViaHeader Yes\n" +
                                               extraLines);
    // The -d option keeps tinyproxy in the foreground, so the process watched here is the proxy
    // itself.
    if (!m_Process.Start({"tinyproxy", "-d", "-c", dir + "/tinyproxy.conf"}, dir + "/stderr.log", false,
                         error))
      return false;
    if (m_Process.WaitListening(m_Port, error)) return true;
    m_Process.Stop();
    const std::string logs = LogTail(dir + "/tinyproxy.log") + LogTail(dir + "/stderr.log");
    if (!AddressInUse(logs)) {
      error = "tinyproxy did not start: " + error + "\n" + logs;
      return false;
    }
  }
  error = "tinyproxy found no free port";
  return false;
}

// ---- FTP ---------------------------------------------------------------------

bool CFtpServer::Start(std::string& error) {
  const std::string dir = m_Dir.Path();
  ::mkdir(Root().c_str(), 0755);
  // Binds a port of its own choosing and says which; anonymous users may
  // read the root and nothing more.
  WriteFileText(dir + "/ftp_server.py",
                "import sys\n"
                "from pyftpdlib.authorizers import DummyAuthorizer\n"
                "from pyftpdlib.handlers import FTPHandler\n"
                "from pyftpdlib.servers import FTPServer\n"
                "authorizer = DummyAuthorizer()\n"
                "authorizer.add_anonymous(sys.argv[1], perm='elr')\n"
                "class Handler(FTPHandler):\n"
                "    pass\n"
                "Handler.authorizer = authorizer\n"
                "server = FTPServer(('127.0.0.1', 0), Handler)\n"
                "print(server.socket.getsockname()[1], flush=True)\n"
                "server.serve_forever()\n");
  // Debian's own interpreter, which has the server package.
  if (!m_Process.Start({"/usr/bin/python3", dir + "/ftp_server.py", Root()}, dir + "/ftp.log", true, error)) {
    error = "the FTP server did not start: " + error;
    return false;
  }
  // The script's first line is the port. It is flushed explicitly, since Python buffers output to
  // a pipe and the number would otherwise not arrive while the server runs.
  std::string line;
  // atoi gives 0 for text that is no number, which counts as a failure too. If the script cannot
  // import its package, the pipe closes, and the reason stands in ftp.log, where standard error
  // goes.
  if (!m_Process.ReadLine(line, error) || std::atoi(line.c_str()) <= 0) {
    error = "the FTP server did not start (python3-pyftpdlib missing?): " + error + "\n" +
            LogTail(dir + "/ftp.log");
    return false;
  }
  m_Port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
  return true;
}

std::string CFtpServer::Url(const std::string& path) const {
  return "ftp://127.0.0.1:" + std::to_string(m_Port) + path;
}
