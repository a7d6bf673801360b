// The program without its window as a user at a terminal meets it: --help
// and --version, the warning for a switch that means nothing, the live
// status line on a terminal (and none in a log), and what it says once the
// run is over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/zeldoc.h"
#include "platform/localsocket.h"
#include "shell/cmdline.h"
#include "shell/exitstatus.h"
#include "shell/projecttool.h"
#include "shell/runoutcome.h"
#include "shell/shell_test_support.h"
#include "shell/windowless.h"
#include "tests/support/scripted_server.h"
#include "tests/support/site_server.h"
#include "tests/support/tempdir.h"

namespace {

class WindowlessProgram : public ::testing::Test {
 protected:
  WindowlessProgram() {
    m_Runtime = m_Dirs.Temp().Sub("runtime");
    ::mkdir(m_Runtime.c_str(), 0700);
    std::string error;
    EXPECT_TRUE(WriteLoopbackSettings(error)) << error;
  }

  std::string Path(const char* name) const { return m_Dirs.Temp().Sub(name); }

  // A project over the site whose requests are a second apart, so that a
  // run lasts long enough for the status line to be rewritten.
  std::string SlowProject(const CSiteServer& site) {
    CProjectPlan plan;
    plan.Properties = {{"RequestDelay", "1"}, {"DelayAllServers", "1"}};
    CProjectStart start;
    start.Url = site.Url("/");
    plan.Starts = {start};
    std::string error;
    EXPECT_TRUE(WriteProject(Path("site.ncx"), plan, error)) << error;
    return Path("site.ncx");
  }

  struct Result {
    int Status = -1;
    std::string Out, Err;
  };

  // Runs netcrane with the test's folders as its only environment; its
  // standard error is a pipe, or a pseudo-terminal 100 columns wide.
  Result Run(const std::vector<std::string>& args, bool terminal = false) {
    const std::string program = m_Program.empty() ? NETCRANE_EXE : m_Program;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ProgramEnvironment(m_Dirs, m_Runtime);
    env.push_back("no_proxy=*");
    env.insert(env.end(), m_ExtraEnvironment.begin(), m_ExtraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // ours: the end read here; theirs: the child's standard error.
    int ours = -1, theirs = -1;
    if (terminal) {
      ours = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(ours, 0);
      EXPECT_EQ(::grantpt(ours), 0);
      EXPECT_EQ(::unlockpt(ours), 0);
      theirs = ::open(::ptsname(ours), O_RDWR | O_NOCTTY | O_CLOEXEC);
      winsize size{};
      size.ws_col = 100;
      size.ws_row = 24;
      ::ioctl(theirs, TIOCSWINSZ, &size);
    } else {
      int ends[2];
      EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ours = ends[0];
      theirs = ends[1];
    }
    EXPECT_GE(theirs, 0);
    const std::string out = Path("stdout.txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, theirs, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(theirs);

    // Read while it runs, so a full pipe or terminal never holds it up; the
    // end comes when the child has gone (EOF, or EIO from a terminal).
    Result r;
    std::thread reader([&r, ours] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(ours, buffer, sizeof buffer)) > 0;)
        r.Err.append(buffer, static_cast<size_t>(n));
    });
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.Status = WEXITSTATUS(status);
    reader.join();
    ::close(ours);
    // A terminal turns each line end into CR LF; the program's own carriage
    // returns are what the tests look at.
    if (terminal)
      for (size_t at; (at = r.Err.find("\r\n")) != std::string::npos;) r.Err.replace(at, 2, "\n");
    r.Out = ReadFileText(out);
    return r;
  }

  CScopedUserDirs m_Dirs;
  std::string m_Runtime;
  // What Run adds to the environment, and the program it runs (empty: the
  // one built).
  std::vector<std::string> m_ExtraEnvironment;
  std::string m_Program;
};

TEST_F(WindowlessProgram, HelpAndVersionAreWholeParametersAndChangeNothing) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<html><body>home</body></html>"));
  const std::string project = SlowProject(site);
  const std::string before = ReadFileText(project);

  // Read before any switch letter: with a project named, nothing is run or
  // relinked ("--help" once read as the letters -, h, e, l, p).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-r", "--help", project}, {"-l", project, "--help"}}) {
    SCOPED_TRACE(args.back());
    const Result r = Run(args);
    EXPECT_EQ(r.Status, ExitStatus::Completed);
    EXPECT_EQ(r.Out, GetCommandLineHelp());
    EXPECT_EQ(r.Err, "");
  }
  EXPECT_TRUE(site.Requested().empty());
  EXPECT_EQ(ReadFileText(project), before);
  EXPECT_FALSE(std::filesystem::exists(Path("site")));

  const Result v = Run({"--version", project});
  EXPECT_EQ(v.Status, ExitStatus::Completed);
  EXPECT_EQ(v.Out, "Netcrane QIV Version 1.70-SSL\n");
  EXPECT_EQ(v.Err, "");

  // The help names every switch, both hand-overs and every exit status.
  const std::string help = GetCommandLineHelp();
  for (const char* line : {"\n  -r ", "\n  -u ", "\n  -c ", "\n  -n ", "\n  -e ", "\n  -l ",
                           "\n  -t<minutes> ", "\n  -s<n> ", "\n  -w ", "\n  -a<entry> ", "\n  -d ",
                           "\n  --help ", "\n  --version ", "\n  /close ", "\n  /add ADDRESS "})
    EXPECT_NE(help.find(line), std::string::npos) << line;
  for (int status = ExitStatus::Completed; status <= ExitStatus::Last; ++status)
    EXPECT_NE(help.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
  EXPECT_NE(help.find(m_Dirs.Dirs().ConfigHome + "/netcrane/"), std::string::npos) << "where settings live";
}

TEST_F(WindowlessProgram, OnATerminalTheStatusLineIsRewrittenInPlace) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<a href=\"a.html\">a</a> <a href=\"b.html\">b</a>"));
  site.Page("/a.html", HttpReply(200, "text/html", "<p>a</p>"));
  site.Page("/b.html", HttpReply(200, "text/html", "<p>b</p>"));
  const std::string project = SlowProject(site);
  const Result r = Run({"-r", project}, true);
  ASSERT_EQ(r.Status, ExitStatus::Completed) << r.Err;

  // Rewritten in place: several lines, each begun with a carriage return,
  // with no line end between them.
  const size_t first = r.Err.find("\rRunning | ");
  ASSERT_NE(first, std::string::npos) << r.Err;
  const size_t report = r.Err.find("netcrane: Project Completed:");
  ASSERT_NE(report, std::string::npos) << r.Err;
  const std::string live = r.Err.substr(first, report - first);
  EXPECT_EQ(live.find('\n'), std::string::npos) << live;
  size_t lines = 0;
  for (size_t at = 0; (at = live.find("\rRunning | ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 2u) << live;
  EXPECT_NE(live.find(" requested | "), std::string::npos) << live;
  EXPECT_NE(live.find("Thread 1: "), std::string::npos) << live;
  for (size_t at = 0; (at = live.find('\r', at + 1)) != std::string::npos;) {
    const size_t next = live.find('\r', at + 1);
    EXPECT_LE((next == std::string::npos ? live.size() : next) - at - 1, 99u) << "cut to the width";
  }
  // Blanked before the report, and gone at the end.
  const std::string before = live.substr(live.rfind('\r', live.size() - 2));
  EXPECT_EQ(before.find_first_not_of(" \r"), std::string::npos) << before;
  const std::string after = r.Err.substr(report);
  EXPECT_EQ(after.find("\rRunning"), std::string::npos) << after;
  EXPECT_NE(after.find("netcrane: the copy is in "), std::string::npos) << after;
  EXPECT_EQ(r.Err.back(), '\n');
}

TEST_F(WindowlessProgram, ThroughAPipeThereIsNoStatusLineAndUnknownSwitchesAreNamed) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<a href=\"a.html\">a</a>"));
  site.Page("/a.html", HttpReply(200, "text/html", "<p>a</p>"));
  const std::string project = SlowProject(site);
  const Result r = Run({"-x", "-r", "-Quiet", project});
  ASSERT_EQ(r.Status, ExitStatus::Completed) << r.Err;
  EXPECT_EQ(r.Err.find('\r'), std::string::npos) << r.Err;
  EXPECT_EQ(
      r.Err.rfind("netcrane: -x: unknown switch, ignored\nnetcrane: -Quiet: unknown switch, ignored\n", 0),
      0u)
      << r.Err;
  EXPECT_NE(r.Err.find("netcrane: Project Completed:"), std::string::npos) << r.Err;
  // The switches changed nothing: the run went as without them.
  EXPECT_EQ(site.Count("/a.html"), 1);
  const std::string folder = std::filesystem::absolute(Path("site")).string() + "/";
  EXPECT_NE(
      r.Err.find("netcrane: the copy is in " + folder + "; open " + folder + "index.htm in a browser.\n"),
      std::string::npos)
      << r.Err;
}

// What the end says, from the project as the run left it.
TEST_F(WindowlessProgram, TheEndSaysWhereTheCopyIsAndWhatAnUpdateLeft) {
  CMessageLoop loop;
  auto doc = std::make_unique<CZelDoc>();
  doc->OnNewDocument();
  ASSERT_TRUE(doc->SaveToPath(Path("p.ncx").c_str()));
  BOOL added = FALSE;
  const int start =
      doc->Database.AddUrl(CUrlParts("http://127.0.0.1/", g_DefaultUrl), LinkKind::Link, -1, added);
  doc->Database.StartAddresses.Append(CStartAddress(0, 1, "", "", "", 3, 0, static_cast<DWORD>(start)));
  for (const char* page : {"http://127.0.0.1/a.html", "http://127.0.0.1/b.html", "http://127.0.0.1/c.html"})
    doc->Database.AddUrl(CUrlParts(page, g_DefaultUrl), LinkKind::Link, start, added);
  CUrlEntry& home = doc->Database.UrlTable[static_cast<UINT>(start)];
  home.Status = 200;
  home.MimeNo = 1;
  doc->Database.UrlTable[1].Status = 200;  // answered
  doc->Database.UrlTable[2].Status = 0;    // found, never retrieved
  doc->Database.UrlTable[3].Status = 0;
  doc->Database.UrlTable[3].SetFlag(UrlFlag::Deleted);

  CAppCommandLineInfo info;
  info.Parse({"-u", "p.ncx"});
  CRunRecord ran;
  NoteStart(ran, FALSE, TRUE);
  const std::string folder = std::filesystem::absolute(Path("p")).string() + "/";

  // Nothing was run: nothing to say.
  EXPECT_TRUE(DescribeRunEnd(*doc, info, CRunRecord()).empty());
  // No folder yet (nothing was saved): only the update's leftovers.
  std::vector<std::string> lines = DescribeRunEnd(*doc, info, ran);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "netcrane: 1 address is known but not retrieved yet (an update run re-checks only what was "
            "retrieved); netcrane -r p.ncx retrieves it.");

  // The folder, and the starting address's page once its file is there.
  std::filesystem::create_directories(Path("p"));
  lines = DescribeRunEnd(*doc, info, ran);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "netcrane: the copy is in " + folder + ".");
  CByteString named;
  home.GetLocalRelPath(named);  // the run named the file when it saved it
  const std::string page = SavedCopyPath(doc->Database, home);
  ASSERT_FALSE(page.empty());
  WriteFileText(Path("p") + "/" + page, "<p>home</p>");
  lines = DescribeRunEnd(*doc, info, ran);
  EXPECT_EQ(lines.at(0), "netcrane: the copy is in " + folder + "; open " + folder + page + " in a browser.");

  // An ordinary run says nothing of leftovers: it retrieves them.
  CAppCommandLineInfo run;
  run.Parse({"-r", "p.ncx"});
  EXPECT_EQ(DescribeRunEnd(*doc, run, ran).size(), 1u);
}

// The window's code and Qt are loaded only by a run that opens the window:
// the dynamic loader's own list of what it maps (LD_DEBUG) shows neither in
// a run without one.
TEST_F(WindowlessProgram, OnlyARunWithTheWindowLoadsTheWindowAndQt) {
  CSiteServer site;
  site.Page("/", HttpReply(200, "text/html", "<html><body>home</body></html>"));
  struct Case {
    const char* display;  // QT_QPA_PLATFORM, "" none
    std::vector<std::string> args;
    bool window;
  } cases[] = {
      {"", {"-r", "-e"}, false},
      {"offscreen", {"--no-window", "-r", "-e"}, false},
#ifdef NETCRANE_WINDOW_OBJECT
      {"offscreen", {"-r", "-e"}, true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display) + (c.args.size() > 2 ? " --no-window" : ""));
    CProjectPlan plan;
    CProjectStart start;
    start.Url = site.Url("/");
    plan.Starts = {start};
    std::string error;
    ASSERT_TRUE(WriteProject(Path("one.ncx"), plan, error)) << error;
    m_ExtraEnvironment = {"LD_DEBUG=files"};
    if (*c.display) m_ExtraEnvironment.push_back(std::string("QT_QPA_PLATFORM=") + c.display);
    std::vector<std::string> args = c.args;
    args.push_back(Path("one.ncx"));
    const Result r = Run(args);
    EXPECT_EQ(r.Status, ExitStatus::Completed)
        << r.Err.substr(r.Err.size() - std::min<size_t>(r.Err.size(), 2000));
    EXPECT_TRUE(std::filesystem::exists(Path("one")));  // it ran: the copy's folder
    // The loader names each object it opens with "file=NAME".
    EXPECT_NE(r.Err.find("file=libssl"), std::string::npos);
    EXPECT_EQ(r.Err.find("file=libQt6") != std::string::npos, c.window);
#ifdef NETCRANE_WINDOW_OBJECT
    EXPECT_EQ(r.Err.find(NETCRANE_WINDOW_OBJECT) != std::string::npos, c.window);
#endif
  }
}

#ifdef NETCRANE_WINDOW_OBJECT
// A program whose window object is not beside it still runs without a
// window, and says why it cannot open one instead of failing to start.
TEST_F(WindowlessProgram, WithoutItsWindowObjectTheWindowCannotOpenAndSaysWhy) {
  m_Program = Path("netcrane");
  std::filesystem::copy_file(NETCRANE_EXE, m_Program);
  m_ExtraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  Result r = Run({Path("none.ncx")});
  EXPECT_EQ(r.Status, ExitStatus::Failed);
  EXPECT_EQ(r.Err.rfind("netcrane: the window cannot open: " + Path(NETCRANE_WINDOW_OBJECT), 0), 0u) << r.Err;
  r = Run({"--version"});
  EXPECT_EQ(r.Status, ExitStatus::Completed);
  EXPECT_NE(r.Out.find("Version"), std::string::npos);
}
#endif

}  // namespace
