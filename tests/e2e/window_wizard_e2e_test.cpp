// A project made with the New Project Wizard in the program's window
// (Qt's offscreen platform), walked with the keyboard by a scripted user
// inside the program (gui/window_driver_main.cpp, gui/wizardwalk_testlib.h):
// the project file it saves, and the project run against a site that nginx
// serves on 127.0.0.1.
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

const std::string kDriver = WINDOW_DRIVER_EXE;

// A small tree of pages: the home page links three sections, each section
// two pages; every page shows a picture of its own.
struct CTreeSite {
  CNginx Nginx;
  std::string Error;
  int Files = 0;

  bool Start() {
    const std::string servers =
        "  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n"
        "    types { text/html html; image/gif gif; }\n    access_log %DIR%/logs/site.log;\n  }\n";
    if (!Nginx.Start(servers, 1, Error)) return false;
    std::string home = "<html><body><h1>Home</h1><img src=\"pics/home.gif\">\n";
    Picture("home");
    for (int s = 0; s < 3; ++s) {
      const std::string section = "s" + std::to_string(s);
      home += "<a href=\"" + section + "/index.html\">" + section + "</a>\n";
      std::string index = "<html><body><img src=\"../pics/" + section + ".gif\">\n";
      Picture(section);
      for (int p = 0; p < 2; ++p) {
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
    WriteFileText(Nginx.Dir() + "/html/pics/" + name + ".gif", "GIF89a" + std::string(1500, name[0]));
    ++Files;
  }
};

class WindowWizardE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    ASSERT_TRUE(Site.Start()) << Site.Error;
    Folder.ExtraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
    Folder.Program = kDriver;
  }
  // The driver's lines that report a window that did not answer the keys.
  static std::vector<std::string> Faults(const std::string& log) {
    std::vector<std::string> faults;
    for (std::size_t at = log.find("fault: "); at != std::string::npos; at = log.find("fault: ", at + 1))
      faults.push_back(log.substr(at, log.find('\n', at) - at));
    return faults;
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
