// Runs of the netcrane program killed (SIGKILL) at several moments and
// resumed with -r end with the mirror that one uninterrupted run makes: every
// file it saves is saved, the project records as retrieved only what is on
// disk, and the saved pages' links resolve. The site is served slowly, so
// that every moment finds jobs busy and pages being scanned.
#include "foundation/files.h"
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 48;

std::string PagePath(int i) { return "s" + std::to_string(i % 4) + "/p" + std::to_string(i) + ".html"; }

// Page i links pages 2i+1 and 2i+2 (a tree), one page across the tree, its
// image, the style sheet and, now and then, a page the server does not have.
std::string PageText(int i) {
  std::string body = "<h1>page " + std::to_string(i) + "</h1>\n";
  for (int child : {2 * i + 1, 2 * i + 2, (i * 7 + 3) % kPages})
    if (child < kPages)
      body += "<a href=\"/" + PagePath(child) + "\">page " + std::to_string(child) + "</a>\n";
  body += "<img src=\"/img/i" + std::to_string(i) + ".gif\">\n";
  if (i % 10 == 9) body += "<a href=\"/gone" + std::to_string(i) + ".html\">gone</a>\n";
  if (i == 0) body += "<a href=\"/big.html\">the long page</a>\n";
  // Enough text that the slow server keeps each page on the line a while.
  body += "<p>" + std::string(3000, 'x') + "</p>\n";
  return "<html><head><title>p" + std::to_string(i) +
         "</title><link rel=stylesheet href=\"/style.css\"></head><body>\n" + body + "</body></html>\n";
}

// A page whose scan takes a while: a great many links to addresses the
// project excludes, and at its end the only links to a few pages. A run
// that records it as retrieved before its scan has saved it, and is killed
// then, never finds those pages again.
constexpr int kBigLinks = 100000;
constexpr int kTailPages = 3;
std::string TailPath(int i) { return "tail/t" + std::to_string(i) + ".html"; }
std::string BigPageText() {
  std::string body;
  for (int i = 0; i < kBigLinks; ++i) body += "<a href=\"/x/" + std::to_string(i) + ".html\">x</a>\n";
  for (int i = 0; i < kTailPages; ++i) body += "<a href=\"/" + TailPath(i) + "\">tail</a>\n";
  return "<html><head><title>long</title></head><body>\n" + body + "</body></html>\n";
}

std::string Gif(int seed) {
  std::string s = "GIF89a";
  for (size_t k = 0; s.size() < 1500; ++k)
    s += static_cast<char>((k * 31 + static_cast<size_t>(seed)) & 0xFF);
  return s;
}

// The files below the folder (relative, '/'), with their bytes.
std::map<std::string, std::string> SavedFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator(folder, error))
    if (item.is_regular_file())
      files[item.path().lexically_relative(folder).string()] = ReadFileText(item.path());
  return files;
}

bool IsPage(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0;
}

class ResumeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    for (int i = 0; i < kPages; ++i) {
      m_Files["/" + PagePath(i)] = {"text/html", PageText(i)};
      m_Files["/img/i" + std::to_string(i) + ".gif"] = {"image/gif", Gif(i)};
    }
    m_Files["/img/bg.gif"] = {"image/gif", Gif(1000)};
    m_Files["/style.css"] = {"text/css", "body { background: url(img/bg.gif) }\n"};
    for (int i = 0; i < kTailPages; ++i) m_Files["/" + TailPath(i)] = {"text/html", "<html>tail</html>\n"};
    const std::string big = BigPageText();
    // Each answer comes in pieces, so every moment finds jobs on the line,
    // and a run lasts a few auto-saves: one that ends before the first
    // kill leaves nothing to resume.
    // Files carry their date and a request with one is answered "not
    // modified", as a real server does: a run that asks for a file it
    // wrongly believes saved never gets it again.
    m_Server.SetDefault(CServerScript().Answer([this, big](const std::string& request) {
      if (RequestTarget(request) == "/big.html") {
        if (!RequestHeader(request, "If-Modified-Since").empty())
          return CServerScript().Send(HttpReply(304, "", "", false));
        return CServerScript().Send(
            HttpReply(200, "text/html", big, true, "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n"));
      }
      auto it = m_Files.find(RequestTarget(request));
      if (it == m_Files.end()) return CServerScript().Send(HttpReply(404, "text/html", "not here"));
      if (!RequestHeader(request, "If-Modified-Since").empty())
        return CServerScript().Send(HttpReply(304, "", "", false));
      return CServerScript().Trickle(HttpReply(200, it->second.first, it->second.second, true,
                                               "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n"),
                                     std::chrono::milliseconds(50), 512);
    }));
  }

  CProjectPlan Plan() const {
    CProjectPlan plan;
    plan.Properties = {{"ReplicateDirectories", "1"}, {"RequestDelay", "0"},
                       {"ThreadCount", "4"},          {"AutoSave", "1"},
                       {"AutoSaveInterval", "1"},     {"UnretrievedLinks", "0"},
                       {"ExcludedAddresses", "*/x/*"}};
    CProjectStart start;
    start.Url = m_Server.Url("/" + PagePath(0));
    start.Mode = 1;
    start.Depth = 20;
    plan.Starts.push_back(start);
    return plan;
  }

  // The project of one uninterrupted run of the plan.
  void RunOnce(const CProjectPlan& plan, CProjectContents& project) {
    m_Reference.WriteProject("site", plan);
    const CRunResult whole = m_Reference.Run({"-r", m_Reference.Project("site")});
    ASSERT_TRUE(whole.Completed()) << whole.Describe();
    project = m_Reference.ReadProject("site");
    ASSERT_GT(SavedFiles(project.Folder).size(), static_cast<size_t>(2 * kPages)) << "the run saved the site";
  }

  CRunFolder m_Reference;
  std::map<std::string, std::pair<std::string, std::string>> m_Files;  // type and bytes by path
  CScriptedServer m_Server;
};

// Some of the long page's links in the project (each is a record of 48
// bytes and a name): its scan has begun.
constexpr off_t kMidScanBytes = 20 * 48 * 1000;

size_t TailRequests(const CScriptedServer& server) {
  size_t n = 0;
  for (const std::string& request : server.Requests()) n += RequestTarget(request).rfind("/tail/", 0) == 0;
  return n;
}

// When a run is killed.
struct CKillPoint {
  const char* name;
  enum { Save, TempFile, Time, SaveWhileBigPageScanned } at;
  int count;  // the count-th save replacing the project, or temporary file made
  int ms;     // for Time: after this long
};

// A temporary file of a save that is still empty: its writer may not have
// locked it yet.
bool HasEmptyTempFile(const std::string& dir) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(dir, error)) {
    std::error_code gone;  // a file renamed meanwhile has no size, not 0
    if (item.path().filename().string().rfind(".~", 0) == 0 && fs::file_size(item.path(), gone) == 0)
      return true;
  }
  return false;
}

// Kills the program, but never while a save has made its temporary file
// and not yet written into it: such a file, empty and new, may be a
// writer's that has not locked it yet, and the next save rightly leaves it
// be. The program is stopped to look; when it is in that moment it is let
// go on a little and looked at again.
void KillOutsideASaveStart(CServerProcess& program, const std::string& dir) {
  const auto failsafe = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (program.Pause()) {
    if (!HasEmptyTempFile(dir) || std::chrono::steady_clock::now() > failsafe) {
      program.Signal(SIGKILL);
      return;
    }
    program.Signal(SIGCONT);
    ::usleep(200);
  }
}

// Starts the program on the project and kills it at the point. True when it
// was killed; false when it ended first (with its wait status).
bool RunUntilKilled(const CRunFolder& folder, CScriptedServer& server, const CKillPoint& point,
                    int& waitStatus, std::string& error) {
  const size_t tailBefore = TailRequests(server);
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, folder.WorkDir().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    error = "no inotify";
    return false;
  }
  CServerProcess program;
  if (!folder.Start(program, {"-r", folder.Project("site")}, error)) {
    ::close(watch);
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  int seen = 0;
  bool kill = false;
  while (!kill && program.IsRunning()) {
    pollfd p{watch, POLLIN, 0};
    ::poll(&p, 1, 5);
    char events[4096];
    for (ssize_t n; !kill && (n = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n && !kill;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = e->len ? e->name : "";
        const bool saved = (e->mask & IN_MOVED_TO) && name == "site.ncx";
        if (point.at == CKillPoint::SaveWhileBigPageScanned && saved) {
          // Mid-scan the project holds many of the long page's links, and no
          // page found only at its end has been asked for yet.
          struct stat st {};
          const bool partway = ::stat(folder.Project("site").c_str(), &st) == 0 &&
                               st.st_size > kMidScanBytes && TailRequests(server) == tailBefore;
          // A scan that was over before any save came: the next save will do.
          if (partway || TailRequests(server) != tailBefore) kill = true;
        }
        const bool counts =
            (point.at == CKillPoint::Save && saved) ||
            (point.at == CKillPoint::TempFile && (e->mask & IN_CREATE) && name.rfind(".~", 0) == 0);
        if (counts && ++seen == point.count) kill = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (point.at == CKillPoint::Time &&
        std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(point.ms))
      kill = true;
  }
  ::close(watch);
  if (kill) KillOutsideASaveStart(program, folder.WorkDir());
  if (!program.WaitExit(std::chrono::seconds(60), waitStatus)) {
    error = "the program did not end";
    program.Signal(SIGKILL);
    return false;
  }
  return kill && WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL;
}

// Every entry the project records as saved has its file.
void ExpectOnlySavedFilesRecorded(const CRunFolder& folder) {
  const CProjectContents state = folder.ReadProject("site");
  for (const CProjectEntry& e : state.Entries)
    if (!e.LocalPath.empty()) {
      EXPECT_TRUE(FileExists((state.Folder + e.LocalPath).c_str())) << e.Url << " is recorded, not saved";
    }
}

// The project and the mirror are those of the uninterrupted run: the same
// entries with the same results, the same files (the server's bytes, for
// all but pages), and saved pages whose links work offline.
void ExpectTheMirrorOf(const CProjectContents& expected, const CRunFolder& folder) {
  const CProjectContents resumed = folder.ReadProject("site");
  std::map<std::string, const CProjectEntry*> byUrl;
  for (const CProjectEntry& e : resumed.Entries) byUrl[e.Url] = &e;
  for (const CProjectEntry& e : expected.Entries) {
    auto it = byUrl.find(e.Url);
    if (it == byUrl.end()) {
      ADD_FAILURE() << e.Url << " is missing from the project";
      continue;
    }
    EXPECT_EQ(it->second->Status, e.Status) << e.Url;
    EXPECT_EQ(it->second->LocalPath, e.LocalPath) << e.Url;
  }
  EXPECT_EQ(resumed.Entries.size(), expected.Entries.size());

  const std::map<std::string, std::string> expectedFiles = SavedFiles(expected.Folder);
  const std::map<std::string, std::string> files = SavedFiles(resumed.Folder);
  for (const auto& [path, bytes] : expectedFiles) {
    auto it = files.find(path);
    if (it == files.end()) {
      ADD_FAILURE() << path << " was not saved";
      continue;
    }
    // Pages carry the links of their run; other files are the server's bytes.
    if (!IsPage(path)) {
      EXPECT_TRUE(it->second == bytes) << path << " differs";
    }
  }
  for (const auto& [path, bytes] : files) EXPECT_TRUE(expectedFiles.count(path)) << path << " is extra";
  for (const std::string& fault : CheckSavedLinks(resumed, 0)) ADD_FAILURE() << fault;
}

}  // namespace

TEST_F(ResumeE2e, RunsKilledAtAnyMomentAndResumedMakeTheMirrorOfOneRun) {
  CProjectContents expected;
  ASSERT_NO_FATAL_FAILURE(RunOnce(Plan(), expected));

  CRunFolder folder;
  folder.WriteProject("site", Plan());
  const CKillPoint points[] = {
      {"right after an auto-save while a long page is scanned", CKillPoint::SaveWhileBigPageScanned, 0, 0},
      {"right after the first auto-save", CKillPoint::Save, 2, 0},
      {"while the project is written", CKillPoint::TempFile, 2, 0},
      {"after a later auto-save", CKillPoint::Save, 3, 0},
      {"at a moment of the run", CKillPoint::Time, 0, 900},
  };
  int killed = 0;
  for (const CKillPoint& point : points) {
    SCOPED_TRACE(point.name);
    int status = 0;
    std::string error;
    if (RunUntilKilled(folder, m_Server, point, status, error)) {
      ++killed;
    } else {
      ASSERT_TRUE(error.empty()) << error;
      break;  // the run ended first: nothing left to kill
    }
    // Whatever the kill left, the project says only what is on disk.
    ExpectOnlySavedFilesRecorded(folder);
  }
  EXPECT_GE(killed, 3) << "the first kills come early in the run";

  // The last run goes to its end; after the last kill it may find nothing
  // left to do.
  const CRunResult last = folder.Run({"-r", folder.Project("site")});
  ASSERT_TRUE(last.Completed() ||
              (last.ExitCode() == 4 && last.Log.find("Project Not Started") != std::string::npos))
      << last.Describe();
  ExpectTheMirrorOf(expected, folder);

  // The temporary files of the killed saves went with the next save that worked.
  for (const auto& item : fs::directory_iterator(folder.WorkDir()))
    EXPECT_NE(item.path().filename().string().rfind(".~", 0), 0u) << "left: " << item.path();
}

// A run whose project and its folder lie on a small file system that fills
// up: the files that could not be written are not recorded as retrieved,
// the report says how many and why, the project that could not be saved at
// the end makes the exit status 7, and the next run, with room, completes
// the mirror.
TEST_F(ResumeE2e, AFullDiskIsAFailureAndTheNextRunRetrievesWhatWasNotSaved) {
  CProjectPlan plan = Plan();
  plan.Properties.push_back({"ExcludedAddresses", "*/big.html"});
  CProjectContents expected;
  ASSERT_NO_FATAL_FAILURE(RunOnce(plan, expected));

  CRunFolder folder;
  folder.WriteProject("site", plan);
  // The project's folder becomes a small file system in a mount namespace
  // of the run's own; what it held afterwards is copied out, since the
  // file system ends with the namespace.
  const std::string work = folder.WorkDir(), side = folder.Root() + "/side";
  fs::create_directories(side + "/seed");
  fs::create_directories(side + "/out");
  const char* script =
      "w=$1; s=$2; shift 2; cp -a \"$w/.\" \"$s/seed/\" && mount -t tmpfs -o size=96k tmpfs \"$w\" || exit "
      "99; "
      "cp -a \"$s/seed/.\" \"$w/\" && \"$@\"; rc=$?; cp -a \"$w/.\" \"$s/out/\"; exit $rc";
  std::vector<std::string> argv = {"unshare"};
  if (::geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
  argv.insert(argv.end(), {"--mount", "--propagation", "private", "sh", "-c", script, "sh", work, side,
                           NetcraneProgram(), "-r", folder.Project("site")});
  CServerProcess program;
  program.SetEnvironment(folder.Environment());
  std::string error;
  ASSERT_TRUE(program.Start(argv, folder.Root() + "/full.log", false, error)) << error;
  int status = 0;
  ASSERT_TRUE(program.WaitExit(std::chrono::seconds(120), status));
  const std::string log = ReadFileText(folder.Root() + "/full.log");
  ASSERT_TRUE(WIFEXITED(status)) << log;
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no file system can be mounted here: " << log;
  EXPECT_EQ(WEXITSTATUS(status), 7) << log;
  EXPECT_NE(log.find("could not be saved (No space left on device)"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to save the file " + folder.Project("site") + ": No space left on device."),
            std::string::npos)
      << log;
  fs::copy(side + "/out", work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ExpectOnlySavedFilesRecorded(folder);

  const CRunResult next = folder.Run({"-r", folder.Project("site")});
  ASSERT_TRUE(next.Completed()) << next.Describe();
  ExpectTheMirrorOf(expected, folder);
}
