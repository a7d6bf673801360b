// Real servers for the end-to-end tests: nginx, tinyproxy and an FTP server
// (pyftpdlib), each started by the test on 127.0.0.1 with its own
// configuration in a temporary folder, and stopped when its object goes.
//
// A server that cannot be started is a failure with its reason and the end
// of its log, never a skipped test: the packages are installed by the
// project's setup script.
#pragma once

#include "tests/support/tempdir.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One child process, ended (SIGTERM, then SIGKILL) when the object goes.
class CServerProcess {
 public:
  CServerProcess() = default;
  ~CServerProcess();
  CServerProcess(const CServerProcess&) = delete;
  CServerProcess& operator=(const CServerProcess&) = delete;

  // Starts the program (looked up in PATH, /usr/sbin and /usr/bin) with
  // its standard output and error going to the log file, or standard
  // output to a pipe when pipeOutput is set. FALSE with the reason.
  bool Start(const std::vector<std::string>& argv, const std::string& logFile, bool pipeOutput,
             std::string& error);
  // Waits until 127.0.0.1:port accepts a connection; FALSE when the process
  // ended first or the failsafe passed.
  bool WaitListening(std::uint16_t port, std::string& error);
  // Reads one line of the piped output; FALSE at its end or after the failsafe.
  bool ReadLine(std::string& line, std::string& error);
  bool IsRunning();
  void Stop();

  // The environment of the next Start ("NAME=value" each); empty: this
  // process's own.
  void SetEnvironment(std::vector<std::string> environment) { m_Environment = std::move(environment); }
  // Waits until the process ends or the time passes; TRUE when it ended,
  // with its wait status (WIFEXITED and the like).
  bool WaitExit(std::chrono::milliseconds limit, int& waitStatus);
  // Sends the signal while the process runs.
  void Signal(int signal);
  // Stops the process (SIGSTOP) and waits until all of it has stopped;
  // FALSE when it ended first. SIGCONT lets it go on.
  bool Pause();

  static constexpr std::chrono::seconds Failsafe{20};

 private:
  pid_t m_Pid = -1;
  int m_PidFd = -1;
  int m_WaitStatus = 0;  // of the process that ended last
  std::vector<std::string> m_Environment;
  int m_Output = -1;
  std::string m_Buffered;
};

// Ports of 127.0.0.1 that were free a moment ago, all different (0 for one
// that could not be had).
std::vector<std::uint16_t> FreeLoopbackPorts(unsigned count);
// The whole file, or its last bytes when it is long (for failure messages).
std::string LogTail(const std::string& path);
// Waits until the file's text satisfies the test; FALSE after the failsafe.
bool WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& done);

// nginx serving one configuration (the http block's servers are given; the
// rest is made here). Listen ports are taken by the caller's text through
// "%PORT0%", "%PORT1%", ... and "%DIR%" stands for the server's folder.
class CNginx {
 public:
  // FALSE with the reason and the log when nginx would not start.
  bool Start(const std::string& servers, unsigned ports, std::string& error);
  std::uint16_t Port(unsigned i) const { return m_Ports.at(i); }
  const std::string& Dir() const { return m_Dir.Path(); }
  std::string Url(unsigned port, const std::string& path, const char* scheme = "http") const;

 private:
  CTempDir m_Dir;
  CServerProcess m_Process;
  std::vector<std::uint16_t> m_Ports;
};

// tinyproxy on one port; the extra configuration lines are added as given.
class CTinyproxy {
 public:
  bool Start(const std::string& extraLines, std::string& error);
  std::uint16_t Port() const { return m_Port; }
  // Its log, where it names every request it carries.
  std::string LogFile() const { return m_Dir.Sub("tinyproxy.log"); }

 private:
  CTempDir m_Dir;
  CServerProcess m_Process;
  std::uint16_t m_Port = 0;
};

// An anonymous FTP server (pyftpdlib) whose root is a temporary folder.
class CFtpServer {
 public:
  bool Start(std::string& error);
  std::uint16_t Port() const { return m_Port; }
  // The root folder the anonymous user sees as "/".
  std::string Root() const { return m_Dir.Sub("root"); }
  std::string Url(const std::string& path) const;

 private:
  CTempDir m_Dir;
  CServerProcess m_Process;
  std::uint16_t m_Port = 0;
};
