#include "shell/shellverbs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog.h"
#include "foundation/files.h"
#include "platform/ui/services.h"
#include "resources/ids.h"
#include "shell/doccommands_test.h"
#include "shell/framecmds.h"
#include "tests/support/tempdir.h"

namespace {

class CChoosingUi : public CShellVerbUi {
 public:
  int ChooseApplication(const std::vector<CDesktopApp>& apps, const std::string& path) override {
    Offered = apps.size();
    ChosenFor = path;
    return Choice;
  }
  void ShowProperties(const std::string& path) override { Properties = path; }
  int Choice = -1;
  std::size_t Offered = 0;
  std::string ChosenFor;
  std::string Properties;
};

// A type database and two applications for pages (the default one and
// another), one for addresses; each application is a test program that
// writes its name, folder and arguments into a file.
class ShellVerbs : public DocCommands {
 protected:
  CChoosingUi verbUi;
  std::string share, record;

  void SetUp() override {
    DocCommands::SetUp();
    SetShellVerbUi(&verbUi);
    share = dirs.Dirs().DataDirs[0];
    WriteFileText(share + "/mime/globs2", "50:text/html:*.htm\n50:image/gif:*.gif\n");
    record = dir.Sub("record");
    WriteFileText(record,
                  "#!/bin/sh\nout=\"$1\"; shift\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > "
                  "\"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    ::chmod(record.c_str(), 0700);
    App("pager.desktop", "Pager", "text/html;", "pager");
    App("other.desktop", "Other &Viewer", "text/html;", "other");
    App("web.desktop", "Web", "x-scheme-handler/http;", "web", "%u");
    WriteFileText(dirs.Dirs().ConfigHome + "/mimeapps.list",
                  "[Default Applications]\ntext/html=pager.desktop\n");
  }
  void TearDown() override {
    SetShellVerbUi(nullptr);
    DocCommands::TearDown();
  }
  void App(const char* id, const char* name, const char* types, const char* tag, const char* code = "%f") {
    WriteFileText(share + "/applications/" + id, std::string("[Desktop Entry]\nType=Application\nName=") +
                                                     name + "\nExec=" + record + " " + dir.Sub(tag) + " " +
                                                     code + "\nMimeType=" + types + "\n");
  }
  // What the program tagged so wrote: its folder, then its arguments.
  std::string Recorded(const char* tag) {
    std::string file = dir.Sub(tag);
    for (int i = 0; i < 500 && ::access(file.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFileText(file);
  }
  LONG SavedPage(const char* url) {
    LONG n = AddAddress(url);
    CUrlEntry& e = doc.Database.UrlTable[static_cast<UINT>(n)];
    e.Status = 200;
    e.MimeNo = 1;
    CByteString path;
    e.GetLocalPath(path);
    WriteFileText(path.GetText(), "page");
    return n;
  }
  std::string PathOf(LONG n) {
    CByteString path;
    doc.Database.UrlTable[static_cast<UINT>(n)].GetLocalPath(path);
    return path.GetText();
  }
};

// The menu's list: the type's applications (default first, as "open"),
// labels without '&', then Open with... and Properties....
TEST_F(ShellVerbs, ContextMenuVerbsFollowTheType) {
  LONG page = SavedPage("http://a.test/dir/");
  EXPECT_EQ(BuildContextMenuVerbs(page), (std::vector<CShellVerb>{{"open", "Pager"},
                                                                  {"app:other.desktop", "Other Viewer"},
                                                                  {"ncpopenwith", "Open with..."},
                                                                  {"properties", "Properties..."}}));
  // No local name yet, no type, or no entry: only the two of our own.
  const std::vector<CShellVerb> ours{{"ncpopenwith", "Open with..."}, {"properties", "Properties..."}};
  EXPECT_EQ(BuildContextMenuVerbs(-1), ours);
  EXPECT_TRUE(GetShellVerbs(".zzz").empty());
  // Never more than the nine commands.
  for (int i = 0; i < 12; ++i)
    App(("more" + std::to_string(i) + ".desktop").c_str(), "More", "text/html;", "more");
  EXPECT_EQ(BuildContextMenuVerbs(page).size(), kMaxMenuVerbs);
  EXPECT_EQ(BuildContextMenuVerbs(page).back().Verb, "properties");
}

// Each verb starts its application on the file, in the project folder.
TEST_F(ShellVerbs, VerbsStartTheirApplication) {
  LONG page = SavedPage("http://a.test/dir/");
  const std::string path = PathOf(page);
  char folder[4096];
  ASSERT_NE(::realpath(doc.GetProjectFolder().GetText(), folder), nullptr);

  EXPECT_TRUE(RunShellVerb(page, "", FALSE));
  EXPECT_EQ(Recorded("pager"), std::string(folder) + "\n" + path + "\n");
  EXPECT_TRUE(RunShellVerb(page, "app:other.desktop", FALSE));
  EXPECT_EQ(Recorded("other"), std::string(folder) + "\n" + path + "\n");
  EXPECT_TRUE(RunShellVerb(page, "", TRUE));
  EXPECT_NE(Recorded("web").find("\nhttp://a.test/dir/\n"), std::string::npos);

  // Open with...: the chooser gets the type's applications.
  ::unlink(dir.Sub("other").c_str());
  verbUi.Choice = 1;
  EXPECT_TRUE(RunShellVerb(page, kVerbOpenWith, FALSE));
  EXPECT_EQ(verbUi.Offered, 2u);
  EXPECT_EQ(Recorded("other"), std::string(folder) + "\n" + path + "\n");
  verbUi.Choice = -1;
  EXPECT_FALSE(RunShellVerb(page, kVerbOpenWith, FALSE));
  EXPECT_TRUE(RunShellVerb(page, kVerbProperties, FALSE));
  EXPECT_EQ(verbUi.Properties, path);
  EXPECT_TRUE(presenter.Texts.empty());
}

// With the servers' folders replicated, a page lies in a subfolder: the
// project's form of its path separates it with '\', the disk does not. The
// application and the properties box get the path on disk, and a page that
// is there is not told to be missing.
TEST_F(ShellVerbs, AFileInASubfolderIsOpenedByItsPathOnDisk) {
  doc.Properties.ReplicateDirectories = 1;
  LONG page = AddAddress("http://a.test/dir/page.htm");
  CUrlEntry& e = doc.Database.UrlTable[static_cast<UINT>(page)];
  e.Status = 200;
  e.MimeNo = 1;
  const std::string local = PathOf(page);
  ASSERT_NE(local.find('\\'), std::string::npos) << local;
  const std::string disk = DiskPath(local.c_str());
  WriteFileText(disk, "page");
  char folder[4096];
  ASSERT_NE(::realpath(doc.GetProjectFolder().GetText(), folder), nullptr);

  EXPECT_TRUE(RunShellVerb(page, "", FALSE));
  EXPECT_EQ(Recorded("pager"), std::string(folder) + "\n" + disk + "\n");
  EXPECT_TRUE(RunShellVerb(page, kVerbProperties, FALSE));
  EXPECT_EQ(verbUi.Properties, disk);
  EXPECT_TRUE(presenter.Texts.empty()) << presenter.Texts[0];
}

struct FailureCase {
  const char* name;
  int setup;  // 0 file never saved, 1 no application for the type, 2 program missing, 3 unreadable file
  const char* message;
};

// The failures as the Part's messages say them.
TEST_F(ShellVerbs, FailuresAreTold) {
  const FailureCase cases[] = {
      {"not saved", 0, "Netcrane QIV cannot find this file in the project folder."},
      {"no application", 1, "The Windows association between this filename and the program"},
      {"program missing", 2, "The program normally used to open this file is invalid or cannot be run."},
      {"unreadable", 3, "This file no longer exists in the Project folder, or is unavailable"},
  };
  int n = 0;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Texts.clear();
    WriteFileText(share + "/mime/globs2", "50:text/html:*.htm\n");
    std::string url = "http://f" + std::to_string(n++) + ".test/x.htm";
    LONG page = SavedPage(url.c_str());
    if (c.setup == 0) ::unlink(PathOf(page).c_str());
    if (c.setup == 1) WriteFileText(share + "/mime/globs2", "50:text/x-other:*.htm\n");
    if (c.setup == 2)
      WriteFileText(
          share + "/applications/pager.desktop",
          "[Desktop Entry]\nType=Application\nName=Pager\nExec=/nonexistent/pager %f\nMimeType=text/html;\n");
    if (c.setup == 3) ::chmod(PathOf(page).c_str(), 0);
    if (c.setup == 3 && ::access(PathOf(page).c_str(), R_OK) == 0) continue;  // run as root: readable anyway
    EXPECT_FALSE(RunShellVerb(page, "", FALSE));
    ASSERT_EQ(presenter.Texts.size(), 1u);
    EXPECT_EQ(presenter.Texts[0].rfind(c.message, 0), 0u) << presenter.Texts[0];
  }
  // Yes to the question opens the address instead.
  LONG page = SavedPage("http://yes.test/x.htm");
  ::unlink(PathOf(page).c_str());
  presenter.Answers.push_back(NoticeAnswer::Yes);
  EXPECT_TRUE(RunShellVerb(page, "", FALSE));
  EXPECT_NE(Recorded("web").find("http://yes.test/x.htm"), std::string::npos);
  EXPECT_FALSE(RunShellVerb(12345, "", FALSE));
}

TEST(FileProperties, DescribeAFile) {
  CTempDir dir;
  WriteFileText(dir.Sub("a.txt"), "12345");
  std::vector<std::string> lines = DescribeFileProperties(dir.Sub("a.txt"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Name: a.txt");
  EXPECT_EQ(lines[2], "Size: 5 bytes");
  EXPECT_EQ(lines[5], "Location: " + dir.Path());
  EXPECT_TRUE(DescribeFileProperties(dir.Sub("none")).empty());
}

}  // namespace

// ---- the frame's commands that open files -----------------------------------------------------------

namespace {

class CRecordingWindow : public CFrameWindow {
 public:
  void SetFileListDetail(BOOL detail) override { Detail = detail; }
  void FocusAndSelectAllFiles() override { ++SelectAll; }
  int Detail = -1;
  int SelectAll = 0;
};

// The file commands act on the first selected entry; Open Owner Page on a
// starting address opens its own page; a verb beyond the list does nothing.
TEST_F(ShellVerbs, FrameCommandsOpenTheSelection) {
  LONG root = SavedPage("http://a.test/dir/");
  const std::string path = PathOf(root);
  std::vector<CShellVerb> verbs = BuildContextMenuVerbs(root);
  CFrameCommandContext c;
  c.Doc = &doc;
  c.Verbs = &verbs;
  tree.Select(root);

  EXPECT_TRUE(RunFrameCommand(c, ID_FILE_OPENOWNERPAGE));
  EXPECT_NE(Recorded("pager").find(path), std::string::npos);
  EXPECT_TRUE(RunFrameCommand(c, ID_SHELLVERB_FIRST + 1));  // the other application
  EXPECT_NE(Recorded("other").find(path), std::string::npos);
  ::unlink(dir.Sub("other").c_str());
  EXPECT_TRUE(RunFrameCommand(c, ID_SHELLVERB_LAST));  // beyond the four items: nothing
  EXPECT_TRUE(RunFrameCommand(c, ID_SHELLVERB_FIRST + 3));
  EXPECT_EQ(verbUi.Properties, path);
  EXPECT_FALSE(RunFrameCommand(c, ID_PROJECT_START)) << "not the frame's";
  EXPECT_TRUE(presenter.Texts.empty());
}

TEST_F(ShellVerbs, FrameCommandsOfTheWindowAndTheDefaults) {
  CRecordingWindow window;
  BYTE detail = 0;
  CFrameCommandContext c;
  c.Doc = &doc;
  c.DetailView = &detail;
  c.Window = &window;
  EXPECT_TRUE(RunFrameCommand(c, ID_VIEW_DETAIL));
  EXPECT_EQ(detail, 1);
  EXPECT_EQ(window.Detail, TRUE);
  EXPECT_TRUE(RunFrameCommand(c, ID_VIEW_LIST));
  EXPECT_EQ(detail, 0);
  EXPECT_TRUE(RunFrameCommand(c, ID_PROJECT_SELECTALLFILES));
  EXPECT_EQ(window.SelectAll, 1);

  // Set Default Properties: Cancel writes nothing, OK writes the file.
  const std::string defaults = std::string(doc.ProgramFolder.GetText()) + "default.cfg";
  presenter.Answers = {NoticeAnswer::Cancel};
  EXPECT_TRUE(RunFrameCommand(c, ID_FILE_SETDEFAULTPROPERTIES));
  EXPECT_NE(::access(defaults.c_str(), F_OK), 0);
  presenter.Answers = {NoticeAnswer::Ok};
  EXPECT_TRUE(RunFrameCommand(c, ID_FILE_SETDEFAULTPROPERTIES));
  EXPECT_EQ(::access(defaults.c_str(), F_OK), 0);
  EXPECT_EQ(presenter.Texts.size(), 2u);
  EXPECT_EQ(presenter.Texts[0].rfind("This will set your current project properties as the default.", 0), 0u);

  // Technical Support opens its box (through the dialog runner in force).
  struct CRecordingRunner : CDialogRunner {
    std::vector<UINT> Shown;
    int RunDialog(CDialog& dialog) override {
      Shown.push_back(dialog.GetTemplateId());
      return IDOK;
    }
  } runner;
  CUiServices services = GetUiServices();
  services.Dialogs = &runner;
  CUiServicesScope scope(services);
  EXPECT_TRUE(RunFrameCommand(c, ID_HELP_SUPPORT));
  EXPECT_EQ(runner.Shown, std::vector<UINT>{IDD_SUPPORT});
}

struct DropCase {
  std::vector<std::string> names;
  std::vector<std::string> opened;
};

TEST(DroppedFiles, OpenedOnlyWithAProjectAmongThem) {
  const DropCase cases[] = {
      {{"/a/notes.txt", "/a/old.NCP"}, {"/a/notes.txt", "/a/old.NCP"}},
      {{"/a/x.ncu"}, {"/a/x.ncu"}},
      {{"/a/p.ncx"}, {"/a/p.ncx"}},
      {{"/a/notes.txt", "/a/b.ncx.bak"}, {}},
      {{"/a/ncx"}, {}},
      {{}, {}},
  };
  for (const DropCase& c : cases) EXPECT_EQ(DroppedFilesToOpen(c.names), c.opened);
}

}  // namespace
