// The netcrane program with its window (Qt's offscreen platform), as a user
// or a script meets it: unattended runs that end by themselves the way the
// windowless ones do, and a second instance's requests to the window's
// instance. The site is generated and served by nginx on 127.0.0.1; each
// test has its own settings folder (CRunFolder).
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen"};

// The program with its window and a scripted user inside (gui/window_driver_main.cpp).
const std::string kDriver = WINDOW_DRIVER_EXE;

// A chain of pages, each linking the next and an image of its own.
struct CGeneratedSite {
  CNginx Nginx;
  std::string Error;

  bool Start(int pages) {
    const std::string servers =
        "  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n"
        "    types { text/html html; image/gif gif; }\n    access_log %DIR%/logs/site.log;\n"
        "    location /slow/ { limit_rate 20k; }\n  }\n";
    if (!Nginx.Start(servers, 1, Error)) return false;
    for (int i = 0; i < pages; ++i) {
      std::string body = "<html><head><title>Page " + std::to_string(i) +
                         "</title></head><body>\n<img src=\"img/" + std::to_string(i) + ".gif\">\n";
      if (i + 1 < pages) body += "<a href=\"p" + std::to_string(i + 1) + ".html\">next</a>\n";
      if (i == 1) body += "<a href=\"slow/big.gif\">slow</a>\n";
      body += "</body></html>\n";
      WriteFileText(Nginx.Dir() + "/html/p" + std::to_string(i) + ".html", body);
      WriteFileText(Nginx.Dir() + "/html/img/" + std::to_string(i) + ".gif",
                    "GIF89a" + std::string(2000, static_cast<char>('a' + i % 26)));
    }
    // Served at 20 KB/s: a run that reaches it lasts a minute.
    WriteFileText(Nginx.Dir() + "/html/slow/big.gif", "GIF89a" + std::string(1200000, 'b'));
    return true;
  }
  std::string Url(const std::string& path) const { return Nginx.Url(0, path); }
};

CProjectPlan SitePlan(const CGeneratedSite& site) {
  CProjectPlan plan;
  plan.Properties = {
      {"RequestDelay", "0"}, {"ThreadCount", "4"}, {"UnretrievedLinks", "0"}, {"ReplicateDirectories", "1"}};
  CProjectStart start;
  start.Url = site.Url("/p0.html");
  start.Mode = 1;
  start.Depth = 100;
  plan.Starts.push_back(start);
  return plan;
}

class WindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    ASSERT_TRUE(Site.Start(20)) << Site.Error;
  }
  CGeneratedSite Site;
};

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// "netcrane -r -e project" with the window: the window opens, runs the
// project, shows what it has to say in boxes that close by themselves and
// ends with the status the same run has without the window. Each outcome
// whose notice the window shows (a completed run, one the size limit
// aborted, a project with nothing to start, one that does not open) is run
// both ways.
TEST_F(WindowE2e, UnattendedRunEndsByItselfWithTheWindowlessStatus) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> properties;
    bool noStarts;
    bool missing;
    int status;
  };
  const std::vector<Case> cases = {
      {"completed", {}, false, false, 0},
      {"size limit", {{"ProjectSizeUnitKB", "1"}, {"ProjectSizeLimit", "4"}}, false, false, 3},
      {"nothing to start", {}, true, false, 4},
      {"not there", {}, false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int statuses[2] = {-1, -1};
    for (int windowed = 0; windowed < 2; ++windowed) {
      CRunFolder folder;
      if (windowed) folder.ExtraEnvironment = kOffscreen;
      CProjectPlan plan = SitePlan(Site);
      for (const auto& p : c.properties) plan.Properties.push_back(p);
      if (c.noStarts) plan.Starts.clear();
      if (!c.missing) folder.WriteProject("site", plan);
      std::vector<std::string> args = {"-r", "-e", folder.Project("site")};
      if (!windowed) args.insert(args.begin(), "--no-window");
      CRunResult r = folder.Run(args, std::chrono::seconds(120));
      ASSERT_TRUE(r.Exited()) << (windowed ? "with" : "without") << " the window: " << r.Describe();
      statuses[windowed] = r.ExitCode();
      if (windowed) {
        // The window was there: it brought the desktop integration up to date.
        EXPECT_TRUE(Exists(folder.Root() + "/data/applications/netcrane.desktop")) << r.Log;
      }
      if (c.status == 0) {
        const CProjectContents project = folder.ReadProject("site");
        EXPECT_GE(project.Entries.size(), 40u);
        for (const std::string& fault : CheckSavedLinks(project, 0)) ADD_FAILURE() << fault;
      }
    }
    EXPECT_EQ(statuses[0], c.status) << "without the window";
    EXPECT_EQ(statuses[1], statuses[0]) << "with the window";
  }
}

// A second instance hands its requests to the window's instance: "/add
// ADDRESS" is taken by it, "/close" makes it leave at once with status 0
// (without the close question), and the project it had open was saved with
// the added address first.
TEST_F(WindowE2e, SecondInstanceAddsAnAddressAndCloses) {
  CRunFolder folder;
  folder.ExtraEnvironment = kOffscreen;
  folder.WriteProject("site", SitePlan(Site));
  CServerProcess window;
  std::string error;
  ASSERT_TRUE(folder.Start(window, {folder.Project("site")}, error)) << error;

  // The window's instance takes requests once it is up: until then "/add"
  // finds no instance (status 6) and is tried again.
  const std::string added = Site.Url("/p7.html");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  CRunResult r;
  do {
    ASSERT_TRUE(window.IsRunning()) << LogTail(folder.Root() + "/netcrane.log");
    r = folder.Run({"/add", added}, std::chrono::seconds(60));
    if (r.Completed()) break;
    ASSERT_EQ(r.ExitCode(), 6) << r.Describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(r.Completed()) << r.Describe();

  r = folder.Run({"/close"}, std::chrono::seconds(60));
  EXPECT_TRUE(r.Completed()) << r.Describe();
  int waitStatus = 0;
  ASSERT_TRUE(window.WaitExit(std::chrono::seconds(60), waitStatus)) << "the window did not close";
  EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0)
      << LogTail(folder.Root() + "/netcrane.log");
  const CProjectContents project = folder.ReadProject("site");
  std::vector<std::string> starts;
  for (const CProjectStart& start : project.Starts) starts.push_back(start.Url);
  EXPECT_EQ(starts, (std::vector<std::string>{Site.Url("/p0.html"), added})) << "saved before it ended";

  // With no window left, a hand-over finds no instance.
  r = folder.Run({"/add", added}, std::chrono::seconds(60));
  EXPECT_EQ(r.ExitCode(), 6) << r.Describe();
}

// "/close" during a run, with the window and without it: the instance ends
// at once with the status of an aborted run, and what the run retrieved so
// far was saved in the project first (a page saved on disk is known to it).
TEST_F(WindowE2e, CloseDuringARunSavesWhatTheRunRetrieved) {
  int statuses[2] = {-1, -1};
  for (int windowed = 0; windowed < 2; ++windowed) {
    SCOPED_TRACE(windowed ? "with the window" : "without the window");
    CRunFolder folder;
    if (windowed) folder.ExtraEnvironment = kOffscreen;
    folder.WriteProject("site", SitePlan(Site));
    CServerProcess running;
    std::string error;
    std::vector<std::string> args = {"-r", folder.Project("site")};
    if (!windowed) args.insert(args.begin(), "--no-window");
    ASSERT_TRUE(folder.Start(running, args, error)) << error;
    // The slow file keeps the run going for a minute after this page.
    const std::string saved = folder.ProjectFolder("site") + "127.0.0.1/p3.html";
    ASSERT_TRUE(WaitForFile(saved, [](const std::string& text) { return !text.empty(); }))
        << LogTail(folder.Root() + "/netcrane.log");

    CRunResult r = folder.Run({"/close"}, std::chrono::seconds(60));
    EXPECT_TRUE(r.Completed()) << r.Describe();
    int waitStatus = 0;
    ASSERT_TRUE(running.WaitExit(std::chrono::seconds(60), waitStatus)) << "the instance did not end";
    ASSERT_TRUE(WIFEXITED(waitStatus)) << LogTail(folder.Root() + "/netcrane.log");
    statuses[windowed] = WEXITSTATUS(waitStatus);

    const CProjectContents project = folder.ReadProject("site");
    bool pageKnown = false;
    for (const CProjectEntry& e : project.Entries)
      if (e.Url == Site.Url("/p3.html")) pageKnown = e.Status == 200 && !e.LocalPath.empty();
    EXPECT_TRUE(pageKnown) << "the run's progress was not saved";
  }
  EXPECT_EQ(statuses[0], 3) << "without the window";
  EXPECT_EQ(statuses[1], statuses[0]) << "with the window";
}

// Closing the window during a run asks first: No keeps the window and the
// run going, Yes aborts the run, saves the project and ends the program with
// the status of an aborted run; the project then opens with what was saved.
TEST_F(WindowE2e, ClosingDuringARunAsksAndYesAbortsAndSaves) {
  CRunFolder folder;
  folder.ExtraEnvironment = kOffscreen;
  folder.Program = kDriver;
  folder.WriteProject("site", SitePlan(Site));
  const std::string saved = folder.ProjectFolder("site") + "127.0.0.1/p3.html";
  CRunResult r =
      folder.Run({"close-during-run", saved, "-r", folder.Project("site")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  EXPECT_EQ(r.ExitCode(), 3) << r.Describe();
  const std::string question = "asked: The project is currently running and will be aborted";
  const size_t first = r.Log.find(question);
  ASSERT_NE(first, std::string::npos) << r.Log;
  const size_t kept = r.Log.find("kept running", first);
  EXPECT_NE(kept, std::string::npos) << r.Log;
  EXPECT_NE(r.Log.find(question, kept), std::string::npos) << "asked once only: " << r.Log;
  EXPECT_LT(r.Seconds, 50) << "the slow file was waited for";

  const CProjectContents project = folder.ReadProject("site");
  bool pageSaved = false, slowSaved = false;
  for (const CProjectEntry& e : project.Entries) {
    if (e.Url == Site.Url("/p3.html")) pageSaved = e.Status == 200 && !e.LocalPath.empty();
    if (e.Url == Site.Url("/slow/big.gif")) slowSaved = e.Status == 200;
  }
  EXPECT_TRUE(pageSaved);
  EXPECT_FALSE(slowSaved);
  EXPECT_TRUE(Exists(saved));
}

// Open File on a retrieved page starts the default application of its type
// from the user's desktop-entry database: a "browser" that records its
// arguments gets the saved file's path.
TEST_F(WindowE2e, OpenFileStartsTheBrowserWithTheSavedPath) {
  CRunFolder folder;
  // The first pages are enough (the slow file is further down).
  CProjectPlan plan = SitePlan(Site);
  plan.Starts[0].Depth = 1;
  folder.WriteProject("site", plan);
  CRunResult r = folder.Run({"--no-window", "-r", "-e", folder.Project("site")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Completed()) << r.Describe();

  const std::string record = folder.Root() + "/opened.txt";
  const std::string script = folder.Root() + "/browser.sh";
  WriteFileText(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\nmv '" + record +
                            ".part' '" + record + "'\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  WriteFileText(
      folder.Root() + "/data/applications/test-browser.desktop",
      "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + script + " %f\nMimeType=text/html;\n");
  WriteFileText(folder.Root() + "/config/mimeapps.list",
                "[Default Applications]\ntext/html=test-browser.desktop\n");

  folder.ExtraEnvironment = kOffscreen;
  folder.Program = kDriver;
  r = folder.Run({"open-file", "p0.html", folder.Project("site")}, std::chrono::seconds(60));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  EXPECT_NE(r.Log.find("opened p0.html"), std::string::npos) << r.Log;
  EXPECT_EQ(r.Log.find("box: "), std::string::npos) << r.Log;
  std::string opened;
  ASSERT_TRUE(WaitForFile(record,
                          [&](const std::string& text) {
                            opened = text;
                            return !text.empty();
                          }))
      << "the browser was not started: " << r.Log;
  EXPECT_EQ(opened, folder.ProjectFolder("site") + "127.0.0.1/p0.html\n");
}

// The window's driver on the X server this test was given (xvfb-run sets
// DISPLAY and XAUTHORITY).
void UseTheXServer(CRunFolder& folder, const char* display) {
  folder.ExtraEnvironment = {"QT_QPA_PLATFORM=xcb", std::string("DISPLAY=") + display};
  if (const char* auth = std::getenv("XAUTHORITY"))
    folder.ExtraEnvironment.push_back(std::string("XAUTHORITY=") + auth);
  folder.Program = kDriver;
}

// The window keeps its place, its size, the splitter and the file list's
// column widths from one start to the next: moved, resized and changed in
// one start and closed, they are all back in the next. It needs a real X
// server without a window manager (the window is placed where it asks), so
// it runs under xvfb-run (ctest's e2e_xserver_tests).
TEST(WindowLayoutXServer, MovedResizedSplitAndColumnAreRestored) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X server (run under xvfb-run)";
  ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
  CRunFolder folder;
  UseTheXServer(folder, display);
  CProjectPlan plan;
  CProjectStart start;
  start.Url = "http://127.0.0.1:9/";
  plan.Starts.push_back(start);
  folder.WriteProject("layout", plan);

  // Two different layouts one after the other, so neither is a default.
  struct Case {
    int x, y, width, height, splitter, column, columnWidth;
  };
  const Case cases[] = {{123, 87, 820, 590, 260, 4, 333}, {40, 30, 700, 480, 150, 1, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    CRunResult r =
        folder.Run({"set-layout", std::to_string(c.x), std::to_string(c.y), std::to_string(c.width),
                    std::to_string(c.height), std::to_string(c.splitter), std::to_string(c.column),
                    std::to_string(c.columnWidth), folder.Project("layout")},
                   std::chrono::seconds(60));
    ASSERT_TRUE(r.Completed()) << r.Describe();
    ASSERT_NE(r.Log.find("set\n"), std::string::npos) << r.Log;

    r = folder.Run({"report-layout", folder.Project("layout")}, std::chrono::seconds(60));
    ASSERT_TRUE(r.Completed()) << r.Describe();
    EXPECT_NE(r.Log.find("geometry " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                         std::to_string(c.width) + " " + std::to_string(c.height) + "\n"),
              std::string::npos)
        << r.Log;
    EXPECT_NE(r.Log.find("splitter " + std::to_string(c.splitter) + "\n"), std::string::npos) << r.Log;
    const size_t columns = r.Log.find("columns ");
    ASSERT_NE(columns, std::string::npos) << r.Log;
    std::istringstream widths(r.Log.substr(columns + 8));
    std::vector<int> w(5);
    for (int& width : w) widths >> width;
    EXPECT_EQ(w[static_cast<size_t>(c.column)], c.columnWidth) << r.Log;
  }
}

// A picture of the main window during a real run, for the README: two
// starting addresses in the page tree, the first one's files in detail,
// three slow pictures keeping slots of the Thread Bar at work. Under
// xvfb-run with the real X server's fonts; the picture goes to the build's
// screenshots folder, and also to NETCRANE_README_PICTURE when that names a
// file (scripts/make-readme-picture.sh).
TEST(WindowPictureXServer, TheMainWindowDuringARun) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X server (run under xvfb-run)";
  ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
  CNginx nginx;
  std::string error;
  ASSERT_TRUE(
      nginx.Start("  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n"
                  "    types { text/html html; image/jpeg jpg; text/css css; "
                  "application/javascript js; application/pdf pdf; }\n"
                  "    access_log %DIR%/logs/site.log;\n    location /slow/ { limit_rate 6k; }\n  }\n",
                  1, error))
      << error;
  const std::string html = nginx.Dir() + "/html/";
  std::string gallery =
      "<html><head><title>Example gallery</title><link rel=\"stylesheet\" href=\"style.css\">"
      "<script src=\"gallery.js\"></script></head><body>\n";
  for (int i = 1; i <= 14; ++i) {
    const std::string name = "photos/photo" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
    gallery += "<img src=\"" + name + "\">\n";
    WriteFileText(html + "gallery/" + name, std::string(2000 + 2731 * i, static_cast<char>('a' + i)));
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "slow/panorama" + std::to_string(i) + ".jpg";
    gallery += "<img src=\"../" + name + "\">\n";
    WriteFileText(html + name, std::string(900000, 'p'));
  }
  gallery += "<a href=\"about.html\">About</a> <a href=\"guide.pdf\">Guide</a>\n</body></html>\n";
  WriteFileText(html + "gallery/index.html", gallery);
  WriteFileText(html + "gallery/style.css", "body { margin: 2em; }\n");
  WriteFileText(html + "gallery/gallery.js", "var shown = 0;\n");
  WriteFileText(html + "gallery/about.html", "<html><body><img src=\"photos/photo01.jpg\"></body></html>\n");
  WriteFileText(html + "gallery/guide.pdf", "%PDF-1.4\n" + std::string(48000, 'g'));
  WriteFileText(html + "docs/index.html", "<html><head><title>Docs</title></head><body>docs</body></html>\n");

  CRunFolder folder;
  UseTheXServer(folder, display);
  CProjectPlan plan;
  // Without the overload protection the slow pictures (large) count once each.
  plan.Properties = {{"RequestDelay", "0"},
                     {"ThreadCount", "6"},
                     {"ReplicateDirectories", "1"},
                     {"OverloadProtection", "0"}};
  CProjectStart start;
  start.Url = nginx.Url(0, "/gallery/index.html");
  start.Title = "Example gallery";
  start.Depth = 2;
  plan.Starts.push_back(start);
  start.Url = nginx.Url(0, "/docs/index.html");
  start.Title.clear();
  plan.Starts.push_back(start);
  folder.WriteProject("gallery", plan);

  const std::string picture = std::string(NETCRANE_SCREENSHOT_DIR) + "/mainwindow-during-run.png";
  ::mkdir(NETCRANE_SCREENSHOT_DIR, 0755);
  ::unlink(picture.c_str());
  // The index, its style sheet and script, fourteen photos and one slow picture at least.
  CRunResult r =
      folder.Run({"picture", picture, "18", "-r", folder.Project("gallery")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  EXPECT_EQ(r.ExitCode(), 3) << "aborted by the close question: " << r.Describe();
  ASSERT_NE(r.Log.find("picture\n"), std::string::npos) << r.Log;
  // A PNG of the window's size (the width and height of its header).
  const std::string png = ReadFileText(picture);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 900);
  EXPECT_EQ(be32(20), 560);
  if (const char* readme = std::getenv("NETCRANE_README_PICTURE"); readme && *readme)
    WriteFileText(readme, png);
}
