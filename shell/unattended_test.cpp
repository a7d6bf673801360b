// Unattended runs of whole projects against sites on 127.0.0.1: the
// application in this process, and the netcrane program as a child process.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/runrules.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "platform/localsocket.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "shell/exitstatus.h"
#include "shell/mainfrm.h"
#include "shell/runoutcome.h"
#include "shell/settings.h"
#include "shell/shell_test_support.h"
#include "shell/zelapp.h"
#include "tests/support/scripted_server.h"
#include "tests/support/site_server.h"
#include "tests/support/tempdir.h"

namespace {

TEST(RunOutcomeTest, TheLastStartAndTheRunsReportGiveTheExitStatus) {
  struct Case {
    std::vector<std::pair<BOOL, BOOL>> starts;  // Running before and after each Start
    BOOL stillRunning;
    const char* report;
    int status;
    BOOL notAllSaved = FALSE;
  };
  const Case cases[] = {
      {{}, FALSE, "", ExitStatus::Completed},
      {{}, FALSE, "Project Aborted by User:", ExitStatus::Completed},
      {{{FALSE, TRUE}}, FALSE, "Project Completed:  7 files were requested", ExitStatus::Completed},
      {{{FALSE, TRUE}}, FALSE, "", ExitStatus::Completed},
      {{{FALSE, TRUE}}, FALSE, "Project Stopped by User:", ExitStatus::Stopped},
      {{{FALSE, TRUE}}, FALSE, "Project Stopped:  The time limit (30 min) was reached.", ExitStatus::Stopped},
      {{{FALSE, TRUE}}, FALSE, "Project Aborted by User:", ExitStatus::Aborted},
      {{{FALSE, TRUE}},
       FALSE,
       "Project Aborted:  The total size of files saved exceeded",
       ExitStatus::Aborted},
      {{{FALSE, TRUE}}, TRUE, "", ExitStatus::Aborted},
      {{{FALSE, FALSE}}, FALSE, "Project Not Started:  There were no files", ExitStatus::CouldNotStart},
      {{{FALSE, FALSE}},
       FALSE,
       "Project Aborted:  The autodial connection did not respond",
       ExitStatus::CouldNotStart},
      // A Start while the run goes is no Start of its own.
      {{{FALSE, FALSE}, {TRUE, TRUE}}, FALSE, "", ExitStatus::CouldNotStart},
      // A continuous project that starts again: the last Start decides.
      {{{FALSE, FALSE}, {FALSE, TRUE}}, FALSE, "Project Completed:", ExitStatus::Completed},
      {{{FALSE, TRUE}, {FALSE, FALSE}}, FALSE, "Project Completed:", ExitStatus::CouldNotStart},
      // Files or the project not saved: no run may claim success.
      {{{FALSE, TRUE}}, FALSE, "Project Completed:  7 files were requested", ExitStatus::NotSaved, TRUE},
      {{{FALSE, TRUE}}, FALSE, "Project Aborted by User:", ExitStatus::NotSaved, TRUE},
      {{}, FALSE, "", ExitStatus::NotSaved, TRUE},
      {{{FALSE, FALSE}}, FALSE, "Project Not Started:", ExitStatus::CouldNotStart, TRUE},
  };
  int i = 0;
  for (const Case& c : cases) {
    CRunRecord record;
    for (auto [before, after] : c.starts) NoteStart(record, before, after);
    EXPECT_EQ(GetExitStatusOfRuns(record, c.stillRunning, c.report, c.notAllSaved), c.status)
        << "case " << i++;
  }
}

// Private user folders with settings that keep every run on this machine,
// the runtime folder of the instance socket, and the thread's message loop.
class UnattendedTest : public ::testing::Test {
 protected:
  UnattendedTest() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    m_Runtime = m_Dirs.Temp().Sub("runtime");
    ::mkdir(m_Runtime.c_str(), 0700);
    SetRuntimeDirOverride(&m_Runtime);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    EXPECT_TRUE(WriteProfileString("Settings", "ProbeAddress1", closed.c_str()));
    EXPECT_TRUE(WriteProfileString("Settings", "ProbeAddress2", closed.c_str()));
    EXPECT_TRUE(WriteProfileInt("Proxy", "Checked", 1));
  }
  ~UnattendedTest() override { SetRuntimeDirOverride(nullptr); }

  std::string Path(const char* name) const { return m_Dirs.Temp().Sub(name); }

  // A new project with these starting addresses (depth 3, this server only)
  // and the properties a test changes.
  std::string MakeProject(const char* name, const std::vector<std::string>& starts,
                          const std::function<void(CProjectProperties&)>& change = {}) {
    const std::string path = Path(name);
    auto doc = std::make_unique<CZelDoc>();
    doc->OnNewDocument();
    doc->Properties.RequestDelay = 0;
    if (change) change(doc->Properties);
    for (const std::string& start : starts) {
      BOOL added = FALSE;
      int entry = doc->Database.AddUrl(CUrlParts(start.c_str(), g_DefaultUrl), LinkKind::Link, -1, added);
      EXPECT_GE(entry, 0) << start;
      doc->Database.StartAddresses.Append(CStartAddress(0, 0, "", "", "", 3, 0, static_cast<DWORD>(entry)));
    }
    EXPECT_TRUE(doc->SaveToPath(path.c_str()));
    return path;
  }

  // The application in this process: start-up, the loop until the program
  // ends, exit. `during` runs on a thread of its own once start-up is done,
  // given the main frame. The exit status.
  int RunApp(const std::vector<std::string>& args, const std::function<void(CTargetRef)>& during = {}) {
    CZelApp app;
    std::future<void> helper;
    if (app.InitInstance(args)) {
      if (during) helper = std::async(std::launch::async, during, app.GetMainFrame()->GetHandle());
      m_Loop.SetIdleHandler(&app);
      m_Loop.Run();
      m_Loop.SetIdleHandler(nullptr);
    }
    int status = app.ExitInstance();
    if (helper.valid()) helper.get();
    m_Report = g_pNoticeService->GetScheduledRunResult().Result.c_str();
    return status;
  }

  CScopedUserDirs m_Dirs;
  std::string m_Runtime;
  CMessageLoop m_Loop;
  std::string m_Report;  // the last run's report
};

struct CSavedProject {
  std::unique_ptr<CZelDoc> Doc;
  CUrlEntry* Find(const std::string& url) {
    for (UINT i = 0; i < Doc->Database.UrlTable.GetSize(); ++i)
      if (Doc->Database.UrlTable[i].GetUrl().c_str() == url) return &Doc->Database.UrlTable[i];
    return nullptr;
  }
};

CSavedProject Reopen(const std::string& path) {
  CSavedProject saved{std::make_unique<CZelDoc>()};
  EXPECT_TRUE(saved.Doc->OpenDocumentFile(path.c_str())) << path;
  return saved;
}

// Every retrieval of the project an hour earlier, as though its run were
// long past (a run re-checks nothing retrieved since it started).
void AgeProject(const std::string& path) {
  CSavedProject saved = Reopen(path);
  for (CUrlEntry& e : saved.Doc->Database.UrlTable)
    if (!e.Retrieved.IsZero()) e.Retrieved = CTimeStamp(e.Retrieved.GetTime() - 3600);
  EXPECT_TRUE(saved.Doc->SaveToPath(path.c_str()));
}

TEST_F(UnattendedTest, RunAndExitSwitchesMirrorTheSiteAndEndTheProgram) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html",
                           "<html><body><a href=\"a.html\">a</a> <img src=\"b.gif\"></body></html>"));
  site.Page("/a.html", HttpReply(200, "text/html", "<html><body><a href=\"/\">home</a></body></html>"));
  site.Page("/b.gif", HttpReply(200, "image/gif", "GIF89a-picture"));
  const std::string project = MakeProject("site.ncx", {site.Url("/")});

  EXPECT_EQ(RunApp({"-r", "-e", project}), ExitStatus::Completed);
  EXPECT_EQ(m_Report.rfind("Project Completed:", 0), 0u) << m_Report;
  EXPECT_EQ(site.Count("/"), 1);

  CSavedProject saved = Reopen(project);
  EXPECT_NE(saved.Doc->Properties.LastRunTime.GetTime(), 0);
  EXPECT_FALSE(saved.Doc->IsModified());
  const std::string folder = saved.Doc->GetProjectFolder().c_str();
  EXPECT_EQ(folder, Path("site/"));
  struct Saved {
    const char* path;
    const char* file;   // below the project folder
    const char* holds;  // a text the saved copy holds
  };
  const Saved files[] = {
      // Saved before a.html was in, relinked at the end of the run.
      {"/", "index.htm", "<a href=\"a.html\""},
      {"/", "index.htm", "<img src=\"b.gif\""},
      {"/a.html", "a.html", "<a href=\"index.htm\""},
      {"/b.gif", "b.gif", "GIF89a-picture"},
  };
  for (const Saved& f : files) {
    CUrlEntry* e = saved.Find(site.Url(f.path));
    ASSERT_NE(e, nullptr) << f.path;
    EXPECT_EQ(e->Status, 200) << f.path;
    CByteString rel;
    ASSERT_TRUE(e->HasLocalFile()) << f.path;
    e->GetLocalRelPath(rel);
    EXPECT_STREQ(rel.c_str(), f.file);
    EXPECT_NE(ReadFileText(folder + f.file).find(f.holds), std::string::npos)
        << f.file << ": " << ReadFileText(folder + f.file);
  }
  EXPECT_EQ(site.Count("/a.html"), 1) << "a page met twice is fetched once";
}

TEST_F(UnattendedTest, AProjectThatCannotStartOrOpenEndsTheProgramWithItsError) {
  const std::string empty = MakeProject("empty.ncx", {});
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* report;  // how the report begins
  };
  const Case cases[] = {
      {{"-r", "-e", empty}, ExitStatus::CouldNotStart, "Project Not Started:"},
      {{"-s3", "-r", empty}, ExitStatus::CouldNotStart, "Project Not Started:"},
      {{"-r", "-e", Path("missing.ncx")}, ExitStatus::CouldNotOpen, "Unable to open the file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunApp(c.args), c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(m_Report.rfind(c.report, 0), 0u) << m_Report;
  }
}

TEST_F(UnattendedTest, StopAbortAndQuitDuringTheRunGiveTheirOwnStatus) {
  struct Case {
    UINT message;
    WPARAM command;
    int status;
    const char* report;  // how the report begins
  };
  const Case cases[] = {
      {WM_COMMAND, ID_PROJECT_STOP, ExitStatus::Stopped, "Project Stopped by User:"},
      {WM_COMMAND, ID_PROJECT_ABORT, ExitStatus::Aborted, "Project Aborted by User:"},
      // Another instance's "/close" ends the program without ending the run.
      {WM_QUITAPP, 0, ExitStatus::Aborted, ""},
  };
  for (const Case& c : cases) {
    CScriptedServer server;
    // The starting page is held until the message has been handled.
    server.Add(CServerScript().Expect().Mark("held").WaitFor("go").Send(
        HttpReply(200, "text/html", "<a href=\"more.html\">more</a>")));
    server.SetDefault(CServerScript().Expect().Send(HttpReply(200, "text/html", "<p>more</p>")));
    const std::string project = MakeProject("held.ncx", {server.Url("/")});
    int status = RunApp({"-r", "-e", project}, [&](CTargetRef frame) {
      ASSERT_TRUE(server.WaitForMark("held"));
      // Sent, not posted: it returns once the frame has handled it.
      SendMessage(frame, c.message, c.command);
      server.Release("go");
    });
    EXPECT_EQ(status, c.status) << c.command;
    EXPECT_EQ(m_Report.rfind(c.report, 0), 0u) << m_Report;
    EXPECT_EQ(m_Loop.LiveWorkers(), 0) << "the program waited for every worker";
    for (const std::string& request : server.Requests())
      EXPECT_EQ(request.find("more.html"), std::string::npos) << "nothing is requested after " << c.report;
  }
}

// ---- the program as a child process ------------------------------------------------

class ProgramTest : public UnattendedTest {
 protected:
  // Starts netcrane with the test's folders as its only environment; its
  // standard error goes to a file.
  pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {NETCRANE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ProgramEnvironment(m_Dirs, m_Runtime);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, ErrorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, NETCRANE_EXE, &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }
  // The exit status; -1 when it did not exit by itself.
  static int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  int RunProgram(const std::vector<std::string>& args) { return Wait(Spawn(args)); }
  std::string ErrorFile() const { return m_Dirs.Temp().Sub("stderr.txt"); }
  std::string Errors() const { return ReadFileText(ErrorFile()); }
};

TEST_F(ProgramTest, ItRunsAProjectWithoutAWindowAndSaysHowTheRunEnded) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<html><body><a href=\"a.html\">a</a></body></html>"));
  site.Page("/a.html", HttpReply(200, "text/html", "<html><body>a</body></html>"));
  const std::string project = MakeProject("site.ncx", {site.Url("/")});
  const std::string empty = MakeProject("empty.ncx", {});
  const std::string down =
      MakeProject("down.ncx", {"http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/"});
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;  // a text its standard error holds
    bool age = false;   // the project's last run is made an hour old first
  };
  const Case cases[] = {
      // Without a window every run is unattended: the e switch need not be given.
      {{"-r", project}, ExitStatus::Completed, "Project Completed:"},
      // Later runs re-check what the earlier ones retrieved.
      {{"-R", "-E", project}, ExitStatus::Completed, "Project Completed:", true},
      {{"-u", project}, ExitStatus::Completed, "Project Completed:", true},
      {{"-r", empty}, ExitStatus::CouldNotStart, "Project Not Started:"},
      {{"-r", down}, ExitStatus::Aborted, "cannot connect to the Internet"},
      {{"-r", Path("missing.ncx")}, ExitStatus::CouldNotOpen, "missing.ncx"},
      {{project}, ExitStatus::CouldNotStart, "does not start by itself"},
      {{"-n", project}, ExitStatus::CouldNotStart, "does not start by itself"},
      {{}, ExitStatus::CouldNotStart, "No project to run"},
      {{"-w"}, ExitStatus::CouldNotStart, "needs the program's window"},
  };
  for (const Case& c : cases) {
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    if (c.age) AgeProject(project);
    EXPECT_EQ(RunProgram(c.args), c.status) << shown;
    EXPECT_NE(Errors().find(c.error), std::string::npos) << shown << ": " << Errors();
  }
}

TEST_F(ProgramTest, RelinkAndClearSwitchesWorkOnTheSavedProject) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<html><body><a href=\"a.html\">a</a></body></html>"));
  site.Page("/a.html", HttpReply(200, "text/html", "<html><body>a</body></html>"));
  const std::string project = MakeProject("site.ncx", {site.Url("/")});
  ASSERT_EQ(RunProgram({"-r", project}), ExitStatus::Completed) << Errors();
  const std::string page = Path("site/index.htm");
  std::string text = ReadFileText(page);
  const size_t link = text.find("href=\"a.html\"");
  ASSERT_NE(link, std::string::npos) << text;

  // Relinking rewrites the saved copy from its address markers, asking no server.
  text.replace(link, std::string("href=\"a.html\"").size(), "href=\"stale.html\"");
  WriteFileText(page, text);
  const size_t requests = site.Requested().size();
  EXPECT_EQ(RunProgram({"-l", project}), ExitStatus::Completed) << Errors();
  EXPECT_NE(ReadFileText(page).find("href=\"a.html\""), std::string::npos) << ReadFileText(page);
  EXPECT_EQ(site.Requested().size(), requests);

  // Clearing the database empties the project folder before the run fetches the site again.
  const std::string stray = Path("site/stray.txt");
  WriteFileText(stray, "not the project's");
  AgeProject(project);
  EXPECT_EQ(RunProgram({"-c", project}), ExitStatus::Completed) << Errors();
  EXPECT_FALSE(std::filesystem::exists(stray));
  EXPECT_NE(ReadFileText(page).find("href=\"a.html\""), std::string::npos);
  EXPECT_EQ(site.Count("/a.html"), 2);
}

TEST_F(ProgramTest, AScheduledRunLeavesItsResultForTheScheduler) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<html><body>home</body></html>"));
  const std::string project = MakeProject("site.ncx", {site.Url("/")});
  EXPECT_EQ(RunProgram({"-s7", "-r", project}), ExitStatus::Completed) << Errors();
  const std::string key = "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule7";
  CRegValue result;
  ASSERT_TRUE(GetUserSettingsStore().Read(HKEY_LOCAL_MACHINE, key, "Result", result));
  EXPECT_EQ(result.Bytes.rfind("Project Completed:", 0), 0u) << result.Bytes;
  CRegValue error;
  ASSERT_TRUE(GetUserSettingsStore().Read(HKEY_LOCAL_MACHINE, key, "Error", error));
  EXPECT_EQ(error, CRegValue::Dword(0));
}

TEST_F(ProgramTest, AnInterruptAbortsTheRunAndSavesTheProject) {
  CScriptedServer server;
  server.Add(CServerScript().Expect().Mark("held").WaitForClientClose());
  const std::string project = MakeProject("held.ncx", {server.Url("/")});
  pid_t pid = Spawn({"-r", project});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(server.WaitForMark("held"));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_EQ(Wait(pid), ExitStatus::Aborted);
  EXPECT_NE(Errors().find("Project Aborted by User:"), std::string::npos) << Errors();
  CSavedProject saved = Reopen(project);
  EXPECT_FALSE(saved.Doc->IsModified());
  EXPECT_NE(saved.Doc->Properties.LastRunTime.GetTime(), 0);
}

// One run per project: a second program refuses the project while the
// first holds it, naming it, and ends as for a project it could not open;
// once the first is gone (killed, so nothing tidied up) the project opens.
TEST_F(ProgramTest, ASecondProgramRefusesAProjectThatAnotherHasOpen) {
  CScriptedServer server;
  server.Add(CServerScript().Expect().Mark("held").WaitForClientClose());
  server.SetDefault(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html>ok</html>")));
  const std::string project = MakeProject("held.ncx", {server.Url("/")});
  const pid_t first = Spawn({"-r", project});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(server.WaitForMark("held"));
  EXPECT_EQ(RunProgram({"-r", project}), ExitStatus::CouldNotOpen);
  EXPECT_NE(Errors().find("The project " + project + " is open in another program (netcrane, process " +
                          std::to_string(first) + ")."),
            std::string::npos)
      << Errors();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ::waitpid(first, nullptr, 0);
  EXPECT_EQ(RunProgram({"-r", project}), ExitStatus::Completed) << Errors();
}

// How far a process has read a file it has open: the position of its
// descriptor, -1 when it has none of the file (or has ended).
long long ReadPosition(pid_t pid, const std::string& file) {
  const std::string proc = "/proc/" + std::to_string(pid);
  DIR* fds = ::opendir((proc + "/fd").c_str());
  if (!fds) return -1;
  long long position = -1;
  while (const dirent* fd = ::readdir(fds)) {
    char target[PATH_MAX];
    const std::string link = proc + "/fd/" + fd->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || std::string(target, static_cast<size_t>(n)) != file) continue;
    const std::string info = ReadFileText(proc + "/fdinfo/" + fd->d_name);
    const size_t pos = info.find("pos:");
    if (pos != std::string::npos) position = std::atoll(info.c_str() + pos + 4);
    break;
  }
  ::closedir(fds);
  return position;
}

// An interrupt while the project is still being read ends the program at
// once: nothing can take it yet, and nothing is to be saved.
TEST_F(ProgramTest, AnInterruptWhileTheProjectIsReadEndsTheProgramAtOnce) {
  const std::string project = MakeProject("large.ncx", {"http://127.0.0.1:9/"});
  {
    CSavedProject saved = Reopen(project);
    for (int i = 0; i < 400000; ++i) {
      BOOL added = FALSE;
      const std::string url = "http://127.0.0.1:9/f" + std::to_string(i) + ".html";
      ASSERT_GE(saved.Doc->Database.AddUrl(CUrlParts(url.c_str(), g_DefaultUrl), LinkKind::Link, 0, added),
                0);
    }
    ASSERT_TRUE(saved.Doc->SaveToPath(project.c_str()));
  }
  const long long size = static_cast<long long>(std::filesystem::file_size(project));
  // The program is stopped while it reads the project, with most of it
  // still to read, and interrupted then: the interrupt is taken before the
  // read can end, however loaded the machine. A program caught only once
  // past that point (this test was slow to look) is ended and started again.
  pid_t pid = -1;
  bool caught = false;
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    pid = Spawn({"-r", project});
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    bool reading = false;
    const auto failsafe = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(reading = ReadPosition(pid, project) >= 0) && (ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < failsafe)
      ::usleep(200);
    if (ended != 0) continue;  // it read the project between two looks, and ended
    if (!reading) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "the program did not read the project within a minute: " << Errors();
    }
    ::kill(pid, SIGSTOP);
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) continue;  // it ended meanwhile
    const long long read = ReadPosition(pid, project);
    caught = read >= 0 && read < size / 2;
    if (!caught) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ASSERT_TRUE(caught) << "the program was never seen reading the project";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status << ": " << Errors();
  EXPECT_NE(Errors().find("interrupted before the project was open"), std::string::npos) << Errors();
}

// A project path that is no regular file is refused at once: opening a
// FIFO for reading would wait for a writer for ever.
TEST_F(ProgramTest, AProjectPathThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = Path("fifo.ncx");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
  } cases[] = {{fifo}, {"/dev/zero"}, {m_Dirs.Temp().Path()}};
  for (const Case& c : cases) {
    const pid_t pid = Spawn({"-r", c.path});
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ADD_FAILURE() << c.path << ": still opening after 5 s";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << c.path;
    EXPECT_EQ(WEXITSTATUS(status), ExitStatus::CouldNotOpen) << c.path;
    EXPECT_NE(Errors().find("Unable to open the file " + c.path), std::string::npos) << Errors();
  }
}

}  // namespace
