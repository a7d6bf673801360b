// Runs of the netcrane program itself for the end-to-end tests: a temporary
// root that holds the program's user folders and the projects, the
// environment that points the program at them (and at the tests' CA, and at
// no proxy), projects written and read back with the project tool, and
// snapshots of the whole root to see what a run changed.
//
//   CRunFolder run;
//   run.WriteProject("site", plan);
//   CRunResult r = run.Run({"-r", "-e", run.Project("site")});
//   EXPECT_TRUE(r.Completed()) << r.Describe();
#pragma once

#include "model/properties.h"
#include "shell/projecttool.h"
#include "tests/e2e/server_process.h"
#include "tests/support/tempdir.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The program under test; empty when it was not built.
std::string NetcraneProgram();

struct CRunResult {
  bool Ended = false;  // within the failsafe (else it was killed)
  int WaitStatus = 0;
  std::string Log;  // standard output and error
  double Seconds = 0;

  bool Exited() const;
  int ExitCode() const;  // -1 when it did not exit by itself
  bool Completed() const { return Exited() && ExitCode() == 0; }
  // "exit status 3" or "killed by signal 9", with the end of the log.
  std::string Describe() const;
};

class CRunFolder {
 public:
  // root/home, root/config, root/data and root/run (mode 0700) are the
  // program's folders; projects go to root/work. The settings store there
  // gets the loopback settings at once.
  CRunFolder();

  const std::string& Root() const { return m_Temp.Path(); }
  // root/work/<name>.ncx and its folder of retrieved files (with '/').
  std::string Project(const std::string& name) const;
  std::string ProjectFolder(const std::string& name) const;
  std::string WorkDir() const { return m_Temp.Sub("work"); }

  // Runs the function while the process's user folders are this root's,
  // so settings, keys and credentials are read and written here.
  void InUserDirs(const std::function<void()>& action) const;
  // The plan written as root/work/<name>.ncx (passwords into this root's
  // credential store). The test fails when it cannot be written.
  void WriteProject(const std::string& name, const CProjectPlan& plan) const;
  // The project as the program would open it; the test fails when it
  // cannot be opened.
  CProjectContents ReadProject(const std::string& name, CProjectProperties* properties = nullptr) const;
  // Opens the project, sets the properties and saves it again.
  void ChangeProperties(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& properties) const;

  // The environment of the program: this root's folders, the tests' CA
  // as the only trusted root, no proxy from the environment; then Extra.
  std::vector<std::string> Environment() const;
  // More of it ("QT_QPA_PLATFORM=offscreen" runs the program with its window).
  std::vector<std::string> ExtraEnvironment;
  // The program Start and Run start; empty: NetcraneProgram().
  std::string Program;
  // Starts the program with the arguments (its output to root/<log>).
  bool Start(CServerProcess& process, const std::vector<std::string>& args, std::string& error,
             const std::string& log = "netcrane.log") const;
  // Runs the program to its end, or kills it after the failsafe.
  CRunResult Run(const std::vector<std::string>& args,
                 std::chrono::seconds failsafe = std::chrono::seconds(240)) const;

 private:
  CTempDir m_Temp;
  CUserDirs m_Dirs;
};

// ---- what servers saw ----------------------------------------------------------

// The target of a request's first line ("/a/b.html?x"), empty when it has none.
std::string RequestTarget(const std::string& request);
// The value of the first header line of that name (without case), without
// the blanks around it; empty when there is none.
std::string RequestHeader(const std::string& request, const std::string& name);

struct CAccessLine {
  std::string Method;
  std::string Target;
  int Status = 0;
};
// nginx's access log in its standard format, line by line.
std::vector<CAccessLine> ParseAccessLog(const std::string& text);

// What lies at a path, as far as a change is concerned.
struct CFileState {
  char Type = 0;  // 'f' file, 'd' folder, 'l' link, 'o' other
  std::uint64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::uint64_t Inode = 0;
  unsigned Mode = 0;
  bool operator==(const CFileState&) const = default;
};

// Every path below the root (relative, with '/'), links not followed.
std::map<std::string, CFileState> SnapshotTree(const std::string& root);
// "created X", "changed X", "deleted X" for each difference.
std::vector<std::string> CompareTrees(const std::map<std::string, CFileState>& before,
                                      const std::map<std::string, CFileState>& after);
