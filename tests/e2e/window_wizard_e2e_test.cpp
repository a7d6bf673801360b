// A project made with the New Project Wizard in the program's window
// (Qt's offscreen platform), walked with the keyboard by a scripted user
// inside the program (gui/window_driver_main.cpp, gui/wizardwalk_testlib.h):
// the project file it saves, and the project run against a site that nginx
// serves on 127.0.0.1.
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

const std::string kDriver = WINDOW_DRIVER_EXE;

// A tree of pages: the home page links the sections, each section its
// pages; every page shows a picture of its own. Slow pictures come at
// 100 KB/s, so a run lasts long enough to be watched.
struct CTreeSite {
  CNginx Nginx;
  std::string Error;
  int Files = 0;
  int Sections = 3, PagesPerSection = 2, PictureBytes = 1500;
  bool SlowPictures = false;

  bool Start() {
    const std::string servers =
        "  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n"
        "    types { text/html html; image/gif gif; }\n    access_log %DIR%/logs/site.log;\n" +
        std::string(SlowPictures ? "    location /pics/ { limit_rate 100k; }\n" : "") + "  }\n";
    if (!Nginx.Start(servers, 1, Error)) return false;
    std::string home = "<html><body><h1>Home</h1><img src=\"pics/home.gif\">\n";
    Picture("home");
    for (int s = 0; s < Sections; ++s) {
      const std::string section = "s" + std::to_string(s);
      home += "<a href=\"" + section + "/index.html\">" + section + "</a>\n";
      std::string index = "<html><body><img src=\"../pics/" + section + ".gif\">\n";
      Picture(section);
      for (int p = 0; p < PagesPerSection; ++p) {
        const std::string page = "p" + std::to_string(p) + ".html";
        index += "<a href=\"" + page + "\">" + page + "</a>\n";
        const std::string name = section + "-" + std::to_string(p);
        Page(section + "/" + page, "<html><body><img src=\"../pics/" + name +
                                       ".gif\"><a href=\"../index.html\">home</a></body></html>\n");
        Picture(name);
      }
      Page(section + "/index.html", index + "</body></html>\n");
    }
    Page("index.html", home + "</body></html>\n");
    return true;
  }
  std::string Url(const std::string& path) const { return Nginx.Url(0, path); }

 private:
  void Page(const std::string& path, const std::string& text) {
    WriteFileText(Nginx.Dir() + "/html/" + path, text);
    ++Files;
  }
  void Picture(const std::string& name) {
    WriteFileText(Nginx.Dir() + "/html/pics/" + name + ".gif",
                  "GIF89a" + std::string(static_cast<std::size_t>(PictureBytes), name[0]));
    ++Files;
  }
};

class WindowWizardE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    ShapeSite(Site);
    ASSERT_TRUE(Site.Start()) << Site.Error;
    Folder.ExtraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
    Folder.Program = kDriver;
  }
  virtual void ShapeSite(CTreeSite&) {}
  // The driver's lines that report a window that did not answer the keys.
  static std::vector<std::string> Faults(const std::string& log) { return Lines(log, "fault: "); }
  // The driver's lines that begin with the prefix.
  static std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
      if (at == 0 || log[at - 1] == '\n') lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
  }
  CTreeSite Site;
  CRunFolder Folder;
};

}  // namespace

// "netcrane -w": the wizard opens in the window; Alt+D, the up arrow and
// Enter choose a browsable copy, the address is typed and the depth typed
// over its preset, the arrows pick "Text and graphics", Back and Enter go
// round step 4 once, Enter finishes, and the save dialog takes the typed
// name. The project file holds the kind's properties and one starting
// address, and a run of it copies the whole site with working links.
TEST_F(WindowWizardE2e, KeyboardWalkMakesABrowsableCopyThatRuns) {
  const std::string address = Site.Url("/index.html");
  const std::string project = Folder.Project("site");
  CRunResult r = Folder.Run({"wizard", address, project, "-w"}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  for (const std::string& fault : Faults(r.Log)) ADD_FAILURE() << fault;
  EXPECT_NE(r.Log.find("step: New Project Wizard - Step 1 of 4 | Welcome to the New Project Wizard!"),
            std::string::npos)
      << r.Log;
  EXPECT_NE(r.Log.find("step: New Project Wizard - Step 2 of 4 | Starting Address"), std::string::npos);
  EXPECT_NE(r.Log.find("step: New Project Wizard - Step 3 of 4 | Project Properties"), std::string::npos);
  EXPECT_NE(r.Log.find("step: New Project Wizard - Step 4 of 4 | Congratulations!"), std::string::npos);
  // Named after the address: a numeric host gives its first label.
  EXPECT_NE(r.Log.find("save dialog: Save As | proposed 127\n"), std::string::npos) << r.Log;
  ASSERT_NE(r.Log.find("\nsaved\n"), std::string::npos) << r.Log;

  CProjectProperties p;
  const CProjectContents made = Folder.ReadProject("site", &p);
  ASSERT_EQ(made.Starts.size(), 1u) << "going round step 4 adds the same address once";
  EXPECT_EQ(made.Starts[0].Url, address);
  EXPECT_EQ(made.Starts[0].Depth, 5);
  EXPECT_EQ(made.Starts[0].Mode, 0);
  EXPECT_EQ(made.Starts[0].ExternalDepth, 0);
  EXPECT_EQ(p.AlwaysSaveHtml, 1);
  EXPECT_EQ(p.LocalizeLinks, 1);
  EXPECT_EQ(p.UnretrievedLinks, 0);
  EXPECT_EQ(p.ReplicateDirectories, 0) << "the second kind (a duplicate) was picked";
  EXPECT_EQ(p.NamesOnly, 0);
  EXPECT_EQ(p.RetrievalMode, 1);
  EXPECT_EQ(p.RetrieveEmbedded, 1);
  EXPECT_EQ(std::strncmp(p.FileTypes[0], "Graphics\t", 9), 0) << p.FileTypes[0];
  EXPECT_EQ(std::strncmp(p.FileTypes[1], "Text\t", 5), 0) << p.FileTypes[1];
  EXPECT_EQ(p.FileTypes[2][0], '\0');

  // The project runs (without the window) and copies every file.
  CRunFolder& run = Folder;
  run.Program.clear();
  r = run.Run({"--no-window", "-r", "-e", project}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  const CProjectContents copied = run.ReadProject("site");
  int saved = 0;
  for (const CProjectEntry& e : copied.Entries)
    if (e.Status == 200 && !e.LocalPath.empty()) ++saved;
  EXPECT_EQ(saved, Site.Files);
  for (const std::string& fault : CheckSavedLinks(copied, 0)) ADD_FAILURE() << fault;
}

// "netcrane -w -s7", as a scheduler starts it to set up a project: the
// window closes by itself when the wizard ends, and the scheduled run's
// result names the project and says whether it was saved or cancelled.
TEST_F(WindowWizardE2e, WithTheScheduleSwitchTheWindowClosesAndTheResultSaysWhatBecameOfTheProject) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    const char* result;
    bool saved;
  };
  const std::string address = Site.Url("/index.html");
  const std::string project = Folder.Project("site");
  const std::vector<Case> cases = {
      {"finished", {"wizard", address, project}, "saved", true},
      {"cancelled", {"cancel-wizard"}, "canceled", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.script;
    args.insert(args.end(), {"-w", "-s7"});
    // Nothing closes the window but the switch.
    CRunResult r = Folder.Run(args, std::chrono::seconds(60));
    ASSERT_TRUE(r.Exited()) << r.Describe();
    for (const std::string& fault : Faults(r.Log)) ADD_FAILURE() << fault;
    CRegValue projectValue, resultValue, errorValue;
    Folder.InUserDirs([&] {
      const std::string key = "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule7";
      GetUserSettingsStore().Read(HKEY_LOCAL_MACHINE, key, "Project", projectValue);
      GetUserSettingsStore().Read(HKEY_LOCAL_MACHINE, key, "Result", resultValue);
      GetUserSettingsStore().Read(HKEY_LOCAL_MACHINE, key, "Error", errorValue);
    });
    EXPECT_EQ(resultValue, CRegValue::Text(c.result)) << r.Log;
    EXPECT_EQ(errorValue, CRegValue::Dword(0));
    if (c.saved) {
      EXPECT_EQ(projectValue, CRegValue::Text(project.c_str()));
      EXPECT_EQ(Folder.ReadProject("site").Starts.size(), 1u);
    } else {
      EXPECT_EQ(projectValue, CRegValue::Text(" ")) << "a cancelled wizard leaves a project without a path";
    }
  }
}

// A site large and slow enough that a run can be watched.
class WindowWizardRunE2e : public WindowWizardE2e {
 protected:
  void ShapeSite(CTreeSite& site) override {
    site.Sections = 4;
    site.PagesPerSection = 4;
    site.PictureBytes = 60000;
    site.SlowPictures = true;
  }
};

// The program as a user meets it: a new project through the wizard (the
// keyboard walk, "Everything"), Start on the toolbar: the Thread Bar shows
// busy slots and the file list fills while the run goes on, the run ends
// with its report box; every file is saved and the saved pages' links work
// offline; closed and opened again, the page tree and the file list show
// the same as at the end of the run.
TEST_F(WindowWizardRunE2e, WizardStartRunReportAndReopenShowTheSameFiles) {
  const std::string address = Site.Url("/index.html");
  const std::string project = Folder.Project("site");
  CRunResult r = Folder.Run({"wizard-run", address, project, "-w"}, std::chrono::seconds(180));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  EXPECT_EQ(r.ExitCode(), 0) << r.Describe();
  for (const std::string& fault : Faults(r.Log)) ADD_FAILURE() << fault;
  ASSERT_EQ(Lines(r.Log, "report: ").size(), 1u) << r.Log;
  EXPECT_EQ(Lines(r.Log, "report: Project Completed").size(), 1u) << r.Log;
  const std::vector<std::string> busy = Lines(r.Log, "busy slots at most: ");
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_GE(std::stoi(busy[0].substr(20)), 2) << "several files at once on the Thread Bar";
  const std::vector<std::string> sizes = Lines(r.Log, "file list sizes while running: ");
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_GE(std::stoi(sizes[0].substr(31)), 3) << "the file list fills during the run, not at its end";

  const CProjectContents copied = Folder.ReadProject("site");
  int saved = 0;
  for (const CProjectEntry& e : copied.Entries) {
    EXPECT_EQ(e.Status, 200) << e.Url;
    if (e.Status == 200 && !e.LocalPath.empty()) ++saved;
  }
  EXPECT_EQ(saved, Site.Files);
  for (const std::string& fault : CheckSavedLinks(copied, 0)) ADD_FAILURE() << fault;

  // The list shows every file of the starting address; a run appends them
  // as they come, a list filled afresh puts the pages first.
  const auto sorted = [](std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::vector<std::string> tree = Lines(r.Log, "tree: "), files = sorted(Lines(r.Log, "file: "));
  ASSERT_FALSE(tree.empty()) << r.Log;
  EXPECT_EQ(files.size(), static_cast<std::size_t>(Site.Files)) << r.Log;
  CRunResult again = Folder.Run({"show-views", project}, std::chrono::seconds(120));
  ASSERT_TRUE(again.Exited()) << again.Describe();
  EXPECT_EQ(Lines(again.Log, "tree: "), tree);
  EXPECT_EQ(sorted(Lines(again.Log, "file: ")), files);
}
