/*
 * Runs the netcrane program as a child process inside a temporary folder and gives tests the means
 * to check what came of it. CRunFolder uses one set of folders in two ways: through the user-dirs
 * override for project reads and writes made in the test process, and through environment
 * variables for the child, so both work on the same settings and files. A run goes from the
 * environment through Start to Run, which waits, collects the log and fills a CRunResult. The
 * functions after that stand apart from the run folder: they pick requests and access logs to
 * pieces and compare file trees before and after.
 */
#include "tests/e2e/netcrane_run.h"

#include "platform/userdirs.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifndef NETCRANE_EXE
// Must stay a string literal, because Start joins it to its error message by literal
// concatenation.
#define NETCRANE_EXE ""
#endif

namespace {

// Variables of this process that the program may keep: the rest (proxies,
// the user's folders, locale settings) are left out or set here.
bool Passed(const std::string& entry) {
  // The "=" belongs to each entry so that only the whole name matches: "PATH=" does not let
  // "PATHS=x" through.
  static const char* const kept[] = {
      "PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS=", "LSAN_OPTIONS="};
  for (const char* prefix : kept)
    if (entry.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

// An empty NETCRANE_PROGRAM counts as unset. One that names something not executable gives an
// empty result, with no second try at NETCRANE_EXE.
std::string NetcraneProgram() {
  const char* fromEnvironment = std::getenv("NETCRANE_PROGRAM");
  std::string path = fromEnvironment && *fromEnvironment ? fromEnvironment : NETCRANE_EXE;
  return !path.empty() && ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// ---- results -------------------------------------------------------------------

bool CRunResult::Exited() const { return Ended && WIFEXITED(WaitStatus); }

// Real exit statuses lie in 0 to 255, so -1 can't be mistaken for one.
int CRunResult::ExitCode() const { return Exited() ? WEXITSTATUS(WaitStatus) : -1; }

std::string CRunResult::Describe() const {
  std::string text;
  // Ended has to be tested first: the wait macros mean nothing on a status that no wait has filled
  // in.
  if (!Ended)
    text = "the program did not end within the failsafe and was killed";
  else if (WIFEXITED(WaitStatus))
    text = "exit status " + std::to_string(WEXITSTATUS(WaitStatus));
  else if (WIFSIGNALED(WaitStatus))
    text = "killed by signal " + std::to_string(WTERMSIG(WaitStatus));
  // Keeps the tail, where the last messages are: a log of 5000 bytes is shown as "..." and its
  // bytes 1000 to 4999.
  const size_t keep = 4000;
  text += " after " + std::to_string(Seconds) + " s; its output:\n";
  text += Log.size() > keep ? "..." + Log.substr(Log.size() - keep) : Log;
  return text;
}

// ---- the run folder ---------------------------------------------------------------

CRunFolder::CRunFolder() {
  for (const char* sub : {"home", "config", "data", "run", "work", "nocerts"})
    ::mkdir(m_Temp.Sub(sub).c_str(), 0700);
  m_Dirs.ConfigHome = m_Temp.Sub("config");
  m_Dirs.DataHome = m_Temp.Sub("data");
  m_Dirs.DataDirs = {"/usr/local/share", "/usr/share"};
  // Needs the folders made and m_Dirs filled by the lines above, since the settings are written
  // through them.
  InUserDirs([] {
    std::string error;
    EXPECT_TRUE(WriteLoopbackSettings(error)) << error;
  });
}

std::string CRunFolder::Project(const std::string& name) const { return WorkDir() + "/" + name + ".ncx"; }

std::string CRunFolder::ProjectFolder(const std::string& name) const { return WorkDir() + "/" + name + "/"; }

// The override points at m_Dirs itself and is lifted by a destructor, so it also goes when the
// action throws. Don't nest calls: the inner one ends by clearing the override, not by putting the
// outer one back, and the rest of the outer action would run without it.
void CRunFolder::InUserDirs(const std::function<void()>& action) const {
  SetUserDirsOverride(&m_Dirs);
  struct CRestore {
    ~CRestore() { SetUserDirsOverride(nullptr); }
  } restore;
  action();
}

void CRunFolder::WriteProject(const std::string& name, const CProjectPlan& plan) const {
  InUserDirs([&] {
    std::string error;
    // The leading "::" is needed, as the member of the same name hides the free function.
    EXPECT_TRUE(::WriteProject(Project(name), plan, error)) << error;
  });
}

// A failed read is recorded as a test failure but doesn't stop the test, so the caller still gets
// contents back. Pass null for properties when they are not wanted.
CProjectContents CRunFolder::ReadProject(const std::string& name, CProjectProperties* properties) const {
  CProjectContents contents;
  InUserDirs([&] {
    std::string error;
    CProjectProperties read;
    EXPECT_TRUE(::ReadProject(Project(name), contents, read, error)) << error;
    if (properties) *properties = read;
  });
  return contents;
}

void CRunFolder::ChangeProperties(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& properties) const {
  InUserDirs([&] {
    std::string error;
    EXPECT_TRUE(ChangeProjectProperties(Project(name), properties, error)) << error;
  });
}

std::vector<std::string> CRunFolder::Environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (Passed(*e)) env.push_back(*e);
  env.push_back("HOME=" + m_Temp.Sub("home"));
  env.push_back("XDG_CONFIG_HOME=" + m_Dirs.ConfigHome);
  env.push_back("XDG_DATA_HOME=" + m_Dirs.DataHome);
  env.push_back("XDG_RUNTIME_DIR=" + m_Temp.Sub("run"));
  env.push_back("LANG=C.UTF-8");
  env.push_back("no_proxy=*");
  // Only the tests' own root is trusted: OpenSSL's default verify paths
  // take these in place of the system's store.
  env.push_back("SSL_CERT_FILE=" + GetTestCa().CaFile);
  // OpenSSL looks up the file and the folder separately, so setting only the file would leave its
  // default folder in use.
  env.push_back("SSL_CERT_DIR=" + m_Temp.Sub("nocerts"));
  env.insert(env.end(), ExtraEnvironment.begin(), ExtraEnvironment.end());
  return env;
}

bool CRunFolder::Start(CServerProcess& process, const std::vector<std::string>& args, std::string& error,
                       const std::string& log) const {
  // A Program set on this object goes before the general lookup.
  const std::string program = Program.empty() ? NetcraneProgram() : Program;
  if (program.empty()) {
    error = "the netcrane program was not built (" NETCRANE_EXE ")";
    return false;
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  process.SetEnvironment(Environment());
  return process.Start(argv, m_Temp.Sub(log), false, error);
}

CRunResult CRunFolder::Run(const std::vector<std::string>& args, std::chrono::seconds failsafe) const {
  CRunResult result;
  // The log has the same name for each Run and is removed first, so that text from an earlier run
  // can't pass for this one's.
  const std::string log = "netcrane-run.log";
  ::unlink(m_Temp.Sub(log).c_str());
  CServerProcess process;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  if (!Start(process, args, error, log)) {
    // With no child to wait for, the start error takes the place of the output.
    result.Log = error;
    return result;
  }
  result.Ended = process.WaitExit(failsafe, result.WaitStatus);
  // SIGKILL can't be caught or ignored, so a hung program goes too. Ended stays false, which makes
  // ExitCode give -1.
  if (!result.Ended) process.Signal(SIGKILL);
  process.Stop();
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.Log = ReadFileText(m_Temp.Sub(log));
  return result;
}

// ---- what servers saw -----------------------------------------------------------------

std::string RequestTarget(const std::string& request) {
  const size_t first = request.find(' ');
  if (first == std::string::npos) return {};
  const size_t second = request.find(' ', first + 1);
  const size_t eol = request.find_first_of("\r\n");
  // Both spaces must lie on the first line. In "GET /a HTTP/1.1" they are at 3 and 6, which gives
  // "/a". Without any line end eol is npos, the largest value, and the check still holds.
  if (second == std::string::npos || second > eol) return {};
  return request.substr(first + 1, second - first - 1);
}

// Looks only at what follows a line feed, so the request line is never taken for a header. The
// first match wins, names match in any case, and an absent header gives the same empty string as
// one without a value.
std::string RequestHeader(const std::string& request, const std::string& name) {
  for (size_t at = request.find('\n'); at != std::string::npos; at = request.find('\n', at + 1)) {
    const size_t start = at + 1;
    // The size test comes first to keep the index in range; the colon test keeps "Host" from
    // matching "Hostname:".
    if (request.size() - start > name.size() && request[start + name.size()] == ':' &&
        ::strncasecmp(request.c_str() + start, name.c_str(), name.size()) == 0) {
      size_t from = start + name.size() + 1, to = request.find_first_of("\r\n", from);
      if (to == std::string::npos) to = request.size();
      while (from < to && request[from] == ' ') ++from;
      while (to > from && request[to - 1] == ' ') --to;
      return request.substr(from, to - from);
    }
  }
  return {};
}

std::vector<CAccessLine> ParseAccessLog(const std::string& text) {
  std::vector<CAccessLine> lines;
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(at, eol - at);
    // For a last line without a line feed this goes one past the size, which ends the loop.
    at = eol + 1;
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    // Lines without a quoted part are left out, so the result can have fewer entries than the text
    // has lines.
    if (close == std::string::npos) continue;
    CAccessLine l;
    const std::string request = line.substr(open + 1, close - open - 1);
    const size_t sp = request.find(' ');
    l.Method = request.substr(0, sp);
    // The target runs from the first space to the last, so spaces inside it are kept. "GET /x
    // HTTP/1.1" has them at 3 and 6, giving length 2. With a single space the length wraps round
    // to npos and the rest of the string is taken.
    l.Target = sp == std::string::npos ? "" : request.substr(sp + 1, request.rfind(' ') - sp - 1);
    // atoi skips the blank after the closing quote and stops at the next one: from " 200 15" it
    // reads 200. Without a number the status is 0.
    l.Status = std::atoi(line.c_str() + close + 1);
    lines.push_back(l);
  }
  return lines;
}

// ---- snapshots ----------------------------------------------------------------------

std::map<std::string, CFileState> SnapshotTree(const std::string& root) {
  std::map<std::string, CFileState> tree;
  std::error_code ec;
  namespace fs = std::filesystem;
  // The error code forms keep a missing root from throwing: the loop then doesn't run and the tree
  // is empty.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // lstat describes a link itself, not what it points to. An entry that vanished since it was
    // listed is skipped.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    CFileState s;
    s.Type = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'o';
    // A folder's size and time change with what lies in it, which the
    // entries below it show.
    if (s.Type != 'd') {
      s.Size = static_cast<std::uint64_t>(st.st_size);
      // Widened to 64 bits before multiplying, to keep the nanoseconds exact: 2 s and 5 ns become
      // 2000000005.
      s.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      // Shows a file that was replaced by another of the same size and time.
      s.Inode = st.st_ino;
    }
    s.Mode = st.st_mode;
    tree[fs::relative(it->path(), root, ec).generic_string()] = s;
  }
  return tree;
}

// An empty result means no differences. Created and changed entries come first in path order, then
// the deleted ones; a renamed file appears as both created and deleted.
std::vector<std::string> CompareTrees(const std::map<std::string, CFileState>& before,
                                      const std::map<std::string, CFileState>& after) {
  std::vector<std::string> changes;
  for (const auto& [path, state] : after) {
    auto it = before.find(path);
    if (it == before.end())
      changes.push_back("created " + path);
    else if (!(it->second == state))
      changes.push_back("changed " + path);
  }
  for (const auto& [path, state] : before)
    if (!after.count(path)) changes.push_back("deleted " + path);
  return changes;
}
