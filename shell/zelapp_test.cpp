/*
 * Drives the application in-process and checks what start-up, the settings commands, the idle
 * handler and exit leave in the settings store, the fetch manager and the project files. Most
 * tests seed the store or a project, call InitInstance, act, call ExitInstance and read the store
 * back, since several settings are written only at exit. App() gives the fixture's application,
 * and resetting m_App lets the next App() start afresh from what was stored. Message boxes are
 * collected by m_Presenter, and played dialogs and fake dial-up libraries take the place of the
 * user and the line. A fake library has to be in place before InitInstance and be taken out again
 * before it goes out of scope.
 */
#include "shell/zelapp.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "dialogs/connectingdlg.h"
#include "dialogs/connectionsdlg.h"
#include "dialogs/headlesscontrols.h"
#include "model/zeldoc.h"
#include "network/dialup.h"
#include "network/fetchmanager.h"
#include "platform/program.h"
#include "platform/ras.h"
#include "platform/registry.h"
#include "shell/apprunhost.h"
#include "shell/exitstatus.h"
#include "shell/instance.h"
#include "shell/mainfrm.h"
#include "shell/settings.h"
#include "shell/shell_test_support.h"
#include "tests/support/fake_ras.h"

extern char** environ;

namespace {

// The sections, such as \\Proxy and \\User, are appended to this key. The result of a scheduled
// run lies under a different key, which its tests spell out.
const std::string kKey = "Software\\Corrigan Ludford\\Netcrane QIV";
const std::string kBrowserKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The answer of Read is dropped, so a value that is not there has to be caught by the caller's
// comparison.
CRegValue Stored(HKEY root, const std::string& key, const char* name) {
  CRegValue value;
  GetUserSettingsStore().Read(root, key, name, value);
  return value;
}

// A failed ASSERT leaves only this helper: the test is marked as failed but carries on with its
// next line.
void Store(HKEY root, const std::string& key, const char* name, const CRegValue& value) {
  ASSERT_TRUE(GetUserSettingsStore().Write(root, key, name, value));
}

TEST(IdleDecisionTest, TheFirstRuleThatAppliesDecides) {
  struct Case {
    CIdleFacts facts;  // document, running, start requested, has run, exit after run, e switch, window
    IdleAction action;
  };
  // The rows pin the order of the rules. With every flag set, a running document still gets its
  // engine step; once it is not running, a requested start wins over closing. Both posts need the
  // main window, so the same facts without it give None. Closing also needs a finished run
  // together with either the document's exit flag or the e switch.
  const Case cases[] = {
      {{FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE}, IdleAction::None},
      {{TRUE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE}, IdleAction::EngineStep},
      {{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE}, IdleAction::EngineStep},
      {{TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE}, IdleAction::PostStart},
      {{TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE}, IdleAction::PostStart},
      {{TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE}, IdleAction::None},
      {{TRUE, FALSE, FALSE, TRUE, TRUE, FALSE, TRUE}, IdleAction::PostClose},
      {{TRUE, FALSE, FALSE, TRUE, FALSE, TRUE, TRUE}, IdleAction::PostClose},
      {{TRUE, FALSE, FALSE, TRUE, FALSE, FALSE, TRUE}, IdleAction::None},
      {{TRUE, FALSE, FALSE, FALSE, TRUE, TRUE, TRUE}, IdleAction::None},
      {{TRUE, FALSE, FALSE, TRUE, TRUE, TRUE, FALSE}, IdleAction::None},
      {{TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE}, IdleAction::None},
  };
  int i = 0;
  for (const Case& c : cases) EXPECT_EQ(DecideIdleAction(c.facts), c.action) << "case " << i++;
}

class AppTest : public AppFixture {
 protected:
  std::string Project(const char* name) const { return m_Dirs.Temp().Sub(name); }
  // A saved new project, made before the application's own document.
  void MakeProject(const std::string& path) {
    // The document is local, so only the saved file is left when the helper returns.
    CZelDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.SaveToPath(path.c_str()));
  }
};

TEST_F(AppTest, AFirstStartRunsWithTheDefaultsAndExitWritesThem) {
  ASSERT_TRUE(App().InitInstance({}));
  CZelApp& app = App();
  EXPECT_EQ(app.Proxy.Use, 0);
  EXPECT_EQ(app.Proxy.Port, 80);
  EXPECT_EQ(app.User.FreeSpace, 24u);
  EXPECT_EQ(app.User.IntegrateBrowser, 1);
  EXPECT_STREQ(app.Message.Name.c_str(), "Netcrane QIV");
  std::string program = GetProgramFilePath();
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Settings", "Location"), CRegValue::Text(program));
  // The cut keeps the separator: for "/opt/x/netcrane" the last slash is at 6, so 7 characters,
  // "/opt/x/", are kept.
  EXPECT_STREQ(app.ProgramFolder.c_str(), program.substr(0, program.rfind('/') + 1).c_str());
  EXPECT_TRUE(app.ProjectsFolder.StartsWith(m_Dirs.Dirs().DataHome.c_str()));
  // Set although no proxy was found: the mark records that detection was made, not that it
  // succeeded, and so stops a second one.
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Checked"), CRegValue::Dword(1));
  EXPECT_EQ(Stored(HKEY_CLASSES_ROOT, ".ncx", ""), CRegValue::Text("qiv.Document"));
  ASSERT_NE(app.GetFetchManager(), nullptr);
  EXPECT_FALSE(app.GetFetchManager()->UseProxy);
  EXPECT_TRUE(m_Presenter.Boxes.empty()) << "no proxy found: nothing to tell";
  // Kept in a local so that the same path can be looked for again after the exit, when the socket
  // must be gone.
  std::string socket = app.GetInstancePath();
  ASSERT_FALSE(socket.empty());
  EXPECT_TRUE(std::filesystem::exists(socket));

  EXPECT_EQ(app.ExitInstance(), ExitStatus::Completed);
  EXPECT_FALSE(std::filesystem::exists(socket));
  // These three are read only after ExitInstance, which is what writes them. The program's
  // location, the file type and the proxy mark above are already there after start-up.
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\User", "FreeSpace"), CRegValue::Dword(24));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\User", "IntegrateBrowser"), CRegValue::Dword(1));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Message", "Name"), CRegValue::Text("Netcrane QIV"));
  EXPECT_FALSE(GetUserSettingsStore().KeyExists(HKEY_CURRENT_USER, kKey + "\\Dialer"))
      << "the Dialer section is written only by its dialog";
}

TEST_F(AppTest, ASecondInstanceWritesNothing) {
  // The second form is in capitals to show that the switch is recognised whatever its case.
  for (const char* form : {"/close", "/ADD"}) {
    std::vector<std::string> args = {form, "http://127.0.0.1/"};
    CRecordingApp app;
    EXPECT_FALSE(app.InitInstance(args));
    int status = app.ExitInstance();
    // With no instance running, a close has already got what it wanted and counts as completed,
    // while an address has nobody to take it and is reported as such.
    EXPECT_EQ(status, std::string(form) == "/close" ? ExitStatus::Completed : ExitStatus::NoInstance);
    // The whole settings file must be absent, so even the program's path, which an ordinary start
    // writes early, may not be written before the hand-over ends the process.
    EXPECT_FALSE(std::filesystem::exists(GetUserSettingsStore().GetFile())) << form;
  }
}

TEST_F(AppTest, AHandOverThatCannotBeMadeSaysSo) {
  // One byte over the limit is the smallest request that must be refused.
  CHandOver tooLong{HandOverKind::AddUrl, CByteString(std::string(kMaxHandOverBytes + 1, 'x').c_str())};
  EXPECT_EQ(CZelApp::HandOver(tooLong), ExitStatus::Failed);
  CHandOver add{HandOverKind::AddUrl, "http://127.0.0.1/"};
  EXPECT_EQ(CZelApp::HandOver(add), ExitStatus::NoInstance);
  // Comes last because it changes the outcome of every later hand-over. Even a close, which is
  // content with no running instance, now fails, so a bad folder is not mistaken for an absent
  // instance.
  ASSERT_EQ(::chmod((m_Runtime + "/netcrane").c_str(), 0755), 0);
  EXPECT_EQ(CZelApp::HandOver(add), ExitStatus::Failed) << "a folder others can enter is not used";
  EXPECT_EQ(CZelApp::HandOver({HandOverKind::Close, ""}), ExitStatus::Failed);
}

TEST_F(AppTest, StoredProxySettingsReachTheFetchManagerAndTheDialogsOkStoresThemProtected) {
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Use", CRegValue::Dword(1));
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Server", CRegValue::Text("127.0.0.1"));
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Port", CRegValue::Dword(3128));
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Account", CRegValue::Text("me"));
  // Stored as plain text, unlike the binary value that StoreProxySettings writes, so the read has
  // to accept both forms.
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Password", CRegValue::Text("hunter2"));
  // Marks detection as already made, so that the fetch manager's values can come only from the
  // stored settings.
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Checked", CRegValue::Dword(1));
  ASSERT_TRUE(App().InitInstance({}));
  CFetchManager* fm = App().GetFetchManager();
  EXPECT_TRUE(fm->UseProxy);
  EXPECT_STREQ(fm->ProxyHost.c_str(), "127.0.0.1");
  EXPECT_EQ(fm->ProxyPort, 3128);
  EXPECT_STREQ(fm->ProxyUser.c_str(), "me");
  EXPECT_STREQ(fm->ProxyPassword.c_str(), "hunter2") << "an older plain password is still used";

  // The same password as the plain one seeded above. The search of the settings file below
  // therefore also shows that the old readable text was replaced, not just that the new one was
  // written protected.
  CProxyOptions entered{1, "127.0.0.2", 0, "you", "hunter2"};
  App().StoreProxySettings(entered);
  EXPECT_EQ(App().Proxy.Port, 80) << "a port of 0 becomes 80";
  EXPECT_EQ(fm->ProxyPort, 80);
  EXPECT_STREQ(fm->ProxyHost.c_str(), "127.0.0.2");
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Port"), CRegValue::Dword(80));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Password").Type, REG_BINARY);
  EXPECT_EQ(ReadFileText(GetUserSettingsStore().GetFile()).find("hunter2"), std::string::npos);
  App().ExitInstance();
}

TEST_F(AppTest, ADetectedProxyIsToldAndKeptForTheNextStart) {
  Store(HKEY_CURRENT_USER, kBrowserKey, "ProxyEnable", CRegValue::Dword(1));
  Store(HKEY_CURRENT_USER, kBrowserKey, "ProxyServer", CRegValue::Text("127.0.0.1:3128"));
  {
    // The reference is confined to this block because the application it names is destroyed at the
    // block's end.
    CRecordingApp& app = App();
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(app.GetFetchManager()->UseProxy);
    ASSERT_EQ(m_Presenter.Boxes.size(), 1u);
    EXPECT_EQ(
        m_Presenter.Boxes[0].Text,
        "Netcrane QIV has detected that your computer connects to the Internet through the following proxy "
        "server:\n\n127.0.0.1:3128\n\nYou may wish to verify the proxy server setup using the File menu, "
        "Proxy "
        "Server... command.");
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Use"), CRegValue::Dword(1));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Server"), CRegValue::Text("127.0.0.1"));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Port"), CRegValue::Dword(3128));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Checked"), CRegValue::Dword(1));
    app.ExitInstance();
    // A second start needs a new application object, so that its proxy can come only from the
    // store and not from members left over from the first.
    m_App.reset();
  }
  // The next start detects nothing more and still uses the proxy.
  GetUserSettingsStore().DeleteKeyTree(HKEY_CURRENT_USER, kBrowserKey);
  // Drops the box of the first start; otherwise the check for an empty list below would see it.
  m_Presenter.Boxes.clear();
  ASSERT_TRUE(App().InitInstance({}));
  CFetchManager* fm = App().GetFetchManager();
  EXPECT_TRUE(fm->UseProxy);
  EXPECT_STREQ(fm->ProxyHost.c_str(), "127.0.0.1");
  EXPECT_EQ(fm->ProxyPort, 3128);
  EXPECT_TRUE(m_Presenter.Boxes.empty());
  App().ExitInstance();
}

TEST_F(AppTest, DetectionThatFindsNothingLeavesTheUsersOwnProxy) {
  // The Checked mark is deliberately not stored, so detection does run in this start. It finds
  // nothing and must then leave Use, Server and Port alone, while still setting the mark.
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Use", CRegValue::Dword(1));
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Server", CRegValue::Text("127.0.0.3"));
  Store(HKEY_CURRENT_USER, kKey + "\\Proxy", "Port", CRegValue::Dword(8080));
  ASSERT_TRUE(App().InitInstance({}));
  CFetchManager* fm = App().GetFetchManager();
  EXPECT_TRUE(fm->UseProxy);
  EXPECT_STREQ(fm->ProxyHost.c_str(), "127.0.0.3");
  EXPECT_EQ(fm->ProxyPort, 8080);
  EXPECT_TRUE(m_Presenter.Boxes.empty());
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Proxy", "Checked"), CRegValue::Dword(1));
  App().ExitInstance();
}

TEST_F(AppTest, QuitFromAnotherInstanceStillRunsTheExitSequence) {
  CRecordingApp& app = App();
  ASSERT_TRUE(app.InitInstance({}));
  // This and the next two calls change only the members held in memory. Their values can reach the
  // store solely through the exit sequence, which is what the checks at the end rely on.
  app.SetFreeSpaceLimit(50);
  app.OnMinimizeToTray();
  app.SetMessageOptions({1, "Me", "a", "b", "c"});
  // Posted before the loop starts, so it is already waiting in the queue when Run begins.
  PostMessage(app.GetMainFrame()->GetHandle(), WM_QUITAPP);
  // The application is the idle handler only while the loop runs. It is taken out again before
  // ExitInstance, which has a loop of its own serving messages while the workers end.
  m_Loop.SetIdleHandler(&app);
  EXPECT_EQ(m_Loop.Run(), 0);
  m_Loop.SetIdleHandler(nullptr);
  EXPECT_EQ(app.ExitInstance(), ExitStatus::Completed);
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\User", "FreeSpace"), CRegValue::Dword(50));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\User", "UseTaskbar"), CRegValue::Dword(1));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Message", "Name"), CRegValue::Text("Me"));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Message", "Option"), CRegValue::Dword(1));
}

TEST_F(AppTest, RunSwitchesStartTheProjectAndTheExitSwitchEndsTheProgram) {
  std::string path = Project("site.ncx");
  MakeProject(path);
  struct Case {
    std::vector<std::string> args;
    std::vector<UINT> commands;
  };
  // The l and s rows carry no e switch, yet the program must end by itself in them too, because
  // both switches also set the exit switch.
  const Case cases[] = {
      {{"-r", "-e", path}, {ID_PROJECT_START}},
      {{"-u", "-e", path}, {ID_PROJECT_START}},
      {{"-l", path}, {ID_PROJECT_RELINKALLFILES}},
      {{"-w", "-s3"}, {ID_FILE_NEWWIZARD}},
  };
  for (const Case& c : cases) {
    m_App.reset();
    CRecordingApp& app = App();
    // The commands' own work is the engine's; the idle handler ends the program once a run was started.
    app.OnCommand = [&app](UINT) {
      // Stands in for a finished run. With a document that is not running, HasRun set, the exit
      // switch on and a window present, DecideIdleAction answers PostClose; without this line the
      // loop would go on waiting.
      if (app.GetDocument()) app.GetDocument()->HasRun = 1;
    };
    EXPECT_EQ(RunApp(c.args), ExitStatus::Completed) << c.args[0];
    EXPECT_EQ(app.Commands, c.commands) << c.args[0];
  }
}

TEST_F(AppTest, OpeningAProjectForgetsThatAnEarlierOneRan) {
  std::string path = Project("site.ncx");
  MakeProject(path);
  // No project is named, so a new document is open, and the e switch is in force for the project
  // opened later.
  ASSERT_TRUE(App().InitInstance({"-e"}));
  CZelDoc* doc = App().GetDocument();
  doc->HasRun = 1;
  // The document object is reused for the project that is opened, so flags of the earlier project
  // would survive unless opening resets them.
  ASSERT_EQ(App().OpenDocumentFile(path.c_str()), doc);
  EXPECT_EQ(doc->HasRun, 0) << "or the exit switch would close the program before this project ran";
  EXPECT_EQ(doc->ExitAfterRun, 1) << "the e switch acts on every project read";
  EXPECT_STREQ(App().User.LastProject.c_str(), path.c_str());
  App().ExitInstance();
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\User", "LastProject"), CRegValue::Text(path));
}

TEST_F(AppTest, OnlyAProjectWhoseExtensionIsNotNcxIsConverted) {
  std::string upper = Project("SITE.NCX");
  MakeProject(upper);
  ASSERT_TRUE(App().InitInstance({}));
  EXPECT_NE(App().OpenDocumentFile(upper.c_str()), nullptr);
  EXPECT_TRUE(m_Presenter.Boxes.empty()) << "the extension is compared lower-cased";

  std::string older = Project("old.ncp");
  // A plain copy: the content is the same and only the extension differs, which shows that the
  // extension alone decides on the conversion.
  std::filesystem::copy_file(upper, older);
  EXPECT_EQ(App().OpenDocumentFile(older.c_str()), nullptr) << "the question's safe answer is Cancel";
  ASSERT_EQ(m_Presenter.Boxes.size(), 1u);
  EXPECT_EQ(m_Presenter.Boxes[0].Text,
            "This project is for another type of Netcrane webspider.  It will be converted to a Netcrane QIV "
            "project "
            "and saved as a .ncx file.");
  EXPECT_EQ(m_Presenter.Boxes[0].Buttons, NoticeButtons::OkCancel);
  EXPECT_STREQ(App().GetDocument()->GetPathName().c_str(), upper.c_str())
      << "Cancel leaves the current project open";
  EXPECT_FALSE(std::filesystem::exists(Project("old.ncx")));

  // The same file is opened again with the other answer. The conversion then writes a new file and
  // switches the document to it, and leaves the older file where it was.
  m_Presenter.Answer = NoticeAnswer::Ok;
  ASSERT_NE(App().OpenDocumentFile(older.c_str()), nullptr);
  EXPECT_TRUE(std::filesystem::exists(Project("old.ncx"))) << "saved at once beside the older file";
  EXPECT_TRUE(std::filesystem::exists(older));
  EXPECT_STREQ(App().GetDocument()->GetPathName().c_str(), Project("old.ncx").c_str());
  App().ExitInstance();
}

TEST_F(AppTest, AnUnattendedRunConvertsWithoutAsking) {
  std::string older = Project("older.ncp");
  MakeProject(older);
  // The e switch makes the run unattended. Had the question been put, the presenter's usual
  // answer, Cancel, would have stopped the opening, so the new path also shows that nothing was
  // asked.
  ASSERT_TRUE(App().InitInstance({"-e", older}));
  EXPECT_TRUE(m_Presenter.Boxes.empty());
  EXPECT_STREQ(App().GetDocument()->GetPathName().c_str(), Project("older.ncx").c_str());
  App().ExitInstance();
}

TEST_F(AppTest, AProjectThatCannotBeOpenedEndsTheProgramWithItsError) {
  std::string missing = Project("missing.ncx");
  EXPECT_EQ(RunApp({"-s7", "-r", missing}), ExitStatus::CouldNotOpen);
  // The number after the s switch becomes the end of the key's name: 7 gives Schedule7.
  const std::string key = "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule7";
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, key, "Project"), CRegValue::Text(missing));
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, key, "Result"),
            CRegValue::Text("Unable to open the file " + missing + "."));
  // The project was never opened, so there is no run whose errors could be counted; the reason is
  // in the Result text alone.
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, key, "Error"), CRegValue::Dword(0));
}

TEST_F(AppTest, AScheduledRunWritesItsFirstReportAtExit) {
  ASSERT_TRUE(App().InitInstance({"-s7"}));
  // The two reports differ in text and in count, so the stored pair tells which one was kept:
  // "Project Completed" with 3 is the first, "Project Aborted" with 4 would be the second.
  ReportRunEnd("Project Completed", FALSE, FALSE, 3);
  ReportRunEnd("Project Aborted", FALSE, FALSE, 4);
  App().ExitInstance();
  const std::string key = "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule7";
  CRegValue result = Stored(HKEY_LOCAL_MACHINE, key, "Result");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(result.Bytes.rfind("Project Completed", 0), 0u) << result.Bytes;
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, key, "Error"), CRegValue::Dword(3));
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, key, "Project"), CRegValue::Text(" ")) << "a new project has no path";
}

// A phone book of one entry, connected.
class CConnectedRas : public CRasLibrary {
 public:
  DWORD EnumEntries(CRasEntryName* out, DWORD capacity, DWORD& count) override {
    // The count is set before the capacity is tested, so a caller that asks with no room learns
    // how many entries to provide for and can call again.
    count = 1;
    if (capacity < 1) return RAS_ERROR_BUFFER_TOO_SMALL;
    std::strcpy(out[0].Name, "Work");
    return RAS_SUCCESS;
  }
  DWORD EnumConnections(CRasConnection* out, DWORD capacity, DWORD& count) override {
    count = Up ? 1 : 0;
    if (capacity < count) return RAS_ERROR_BUFFER_TOO_SMALL;
    if (Up) {
      out[0].Handle = 5;
      std::strcpy(out[0].EntryName, "Work");
    }
    return RAS_SUCCESS;
  }
  DWORD GetConnectStatus(HRASCONN, DWORD& state) override {
    state = RASCS_Connected;
    return Up ? RAS_SUCCESS : RAS_ERROR_INVALID_HANDLE;
  }
  DWORD HangUp(HRASCONN) override {
    // Taking the line down changes the other answers as well: EnumConnections then lists nothing
    // and GetConnectStatus gives an invalid handle, which is how a caller sees that the hang-up is
    // complete.
    Up = false;
    ++HangUps;
    return RAS_SUCCESS;
  }
  // A nonzero answer is a failure. The one test that uses this class starts with the line up and
  // never needs to dial.
  DWORD Dial(const CRasDialParams&, const CTargetRef&, HRASCONN&) override { return 1; }
  DWORD GetErrorString(DWORD, std::string&) override { return 1; }
  DWORD GetEntryDialParams(CRasDialParams&, bool&) override { return 1; }
  void Pause(DWORD) override {}
  bool Up = true;
  int HangUps = 0;
};

TEST_F(AppTest, DialSwitchesChangeNothingWithoutTheDialUpService) {
  ASSERT_TRUE(App().InitInstance({"-aWork", "-d"}));
  EXPECT_EQ(g_RasAvailable, 0);
  EXPECT_STREQ(App().Dialer.Entry.c_str(), "");
  EXPECT_EQ(App().Dialer.AutoDisconnect, 0);
  // FALSE tells only that the service is missing. The dialog is still run after the notice, as the
  // later test of the same command shows.
  EXPECT_FALSE(App().OnDialupConnections());
  ASSERT_EQ(m_Presenter.Boxes.size(), 1u);
  EXPECT_NE(m_Presenter.Boxes[0].Text.find("Remote Access Services is not installed"), std::string::npos);
  App().ExitInstance();
}

TEST_F(AppTest, WithADialUpServiceTheSwitchesReplaceTheEntryAndHangUpAtExit) {
  CConnectedRas ras;
  // Set before InitInstance, because start-up sets up the dial-up module and applies the a and d
  // switches only when a service is found.
  SetRasLibraryForTesting(&ras);
  ASSERT_TRUE(App().InitInstance({"-aWork", "-d"}));
  EXPECT_STREQ(App().Dialer.Entry.c_str(), "Work");
  EXPECT_EQ(App().Dialer.AutoDisconnect, 1);
  EXPECT_TRUE(App().OnDialupConnections());
  App().ExitInstance();
  // Must follow ExitInstance, which hangs up through this library, and must precede the end of the
  // test, where ras is destroyed while the fixture's application may still exist.
  SetRasLibraryForTesting(nullptr);
  EXPECT_EQ(ras.HangUps, 1);
  EXPECT_FALSE(GetUserSettingsStore().KeyExists(HKEY_CURRENT_USER, kKey + "\\Dialer"))
      << "the switches are not written";
}

// Plays the Connections dialog: notes what it opened with, then plays the
// user; none set: Cancel.
class CPlayedConnections : public CDialogRunner {
 public:
  // Reads everything the dialog shows before Play touches it, so the noted fields are the opening
  // state. A script that leaves the dialog open counts as Cancel, and so does any other kind of
  // dialog.
  int RunDialog(CDialog& dialog) override {
    if (dynamic_cast<CConnectionsDlg*>(&dialog) == nullptr) return IDCANCEL;
    CHeadlessDialog session(dialog);
    ++Opened;
    for (int i = 0; i < session->GetItemCount(IDC_DIAL_ENTRY); ++i)
      Listed.push_back(session->GetItemText(IDC_DIAL_ENTRY, i, 0));
    Selected = session->GetSelection(IDC_DIAL_ENTRY);
    Account = session->GetText(IDC_ACCOUNT);
    Retries = session->GetText(IDC_DIAL_RETRIES);
    UseEntry = session->GetCheck(IDC_DIAL_USE_ENTRY);
    if (Play) Play(session.Controls());
    return session->IsEnded() ? session->GetResult() : IDCANCEL;
  }
  std::function<void(CHeadlessControls&)> Play;
  int Opened = 0;
  std::vector<std::string> Listed;
  // Neither -2 here nor -1 in UseEntry is a value the tests expect from an opened dialog, so a
  // dialog that never ran cannot pass for one with no selection, which gives -1, or with a cleared
  // box, which gives 0.
  int Selected = -2;
  int UseEntry = -1;
  std::string Account, Retries;
};

TEST_F(AppTest, DialupConnectionsWithoutTheServiceShowsTheDialogAndOkWritesTheSection) {
  // Written before start-up so that the application loads it. The last four fields are 0, so each
  // click on a check box in the script turns it to 1.
  WriteDialerSettings({0, "", 2, "acct", "dial-pw", "555 1234", 0, 0, 0, 0});
  ASSERT_TRUE(App().InitInstance({}));
  CPlayedConnections dialogs;
  CUiServices services = GetUiServices();
  services.Dialogs = &dialogs;
  // Only the dialog runner is replaced; the copied services keep the presenter that collects the
  // boxes. The runner is declared before the scope and so outlives it.
  CUiServicesScope scope(services);
  dialogs.Play = [](CHeadlessControls& c) {
    ASSERT_TRUE(c.Click(IDC_DIAL_DISCONNECT_DONE));
    ASSERT_TRUE(c.Click(IDC_DIAL_CONFIRM_DISCONNECT));
    ASSERT_TRUE(c.Click(IDOK));
  };
  EXPECT_FALSE(App().OnDialupConnections());
  ASSERT_EQ(m_Presenter.Boxes.size(), 1u);
  EXPECT_NE(m_Presenter.Boxes[0].Text.find("Remote Access Services is not installed"), std::string::npos);
  ASSERT_EQ(dialogs.Opened, 1) << "the dialog follows the notice";
  EXPECT_TRUE(dialogs.Listed.empty());
  EXPECT_EQ(dialogs.Selected, -1);
  EXPECT_EQ(dialogs.Account, "acct");
  EXPECT_EQ(dialogs.Retries, "2");
  EXPECT_EQ(dialogs.UseEntry, 0);
  EXPECT_EQ(App().Dialer.AutoDisconnect, 1);
  EXPECT_EQ(App().Dialer.ConfirmDisconnect, 1);
  CDialerOptions written;
  // Read back through the settings code, which returns the password in clear. The raw value is
  // looked at separately below to see that it is stored in binary form.
  ReadDialerSettings(written);
  EXPECT_EQ(written.AutoDisconnect, 1) << "written at once, not at exit";
  EXPECT_EQ(written.ConfirmDisconnect, 1);
  EXPECT_EQ(written.Retries, 2);
  EXPECT_STREQ(written.Number.c_str(), "555 1234");
  EXPECT_STREQ(written.Password.c_str(), "dial-pw");
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, kKey + "\\Dialer", "Password").Type, REG_BINARY)
      << "the password stays protected";
  App().ExitInstance();
}

TEST_F(AppTest, DialupConnectionsListsThePhoneBookAndCancelWritesNothing) {
  CFakeRas ras;
  ras.Entries = {"Home", "Work"};
  SetRasLibraryForTesting(&ras);
  ASSERT_TRUE(App().InitInstance({"-aWork"}));
  CPlayedConnections dialogs;
  CUiServices services = GetUiServices();
  services.Dialogs = &dialogs;
  CUiServicesScope scope(services);
  // Changes two controls before cancelling, so that a dialog which stored its fields regardless
  // would be noticed: Retries would be 9 instead of 0.
  dialogs.Play = [](CHeadlessControls& c) {
    ASSERT_TRUE(c.Click(IDC_DIAL_USE_ENTRY));
    ASSERT_TRUE(c.Type(IDC_DIAL_RETRIES, "9"));
    ASSERT_TRUE(c.Click(IDCANCEL));
  };
  App().Dialer.Use = 7;  // hand-written: dials as 1 does
  EXPECT_TRUE(App().OnDialupConnections());
  EXPECT_EQ(dialogs.UseEntry, 1) << "the dialog shows what the program does";
  EXPECT_TRUE(m_Presenter.Boxes.empty());
  EXPECT_EQ(dialogs.Listed, (std::vector<std::string>{"Home", "Work"}));
  // The list is Home, Work, so index 1 is the entry named by the a switch.
  EXPECT_EQ(dialogs.Selected, 1) << "the entry in force is chosen";
  EXPECT_EQ(App().Dialer.Retries, 0);
  EXPECT_TRUE(ras.Dials.empty()) << "the settings dialog dials nothing";
  App().ExitInstance();
  SetRasLibraryForTesting(nullptr);
  EXPECT_FALSE(GetUserSettingsStore().KeyExists(HKEY_CURRENT_USER, kKey + "\\Dialer"));
}

// Plays the Connecting dialog on the test's clock: each attempt fails
// until `Connect` is reached, which comes up.
class CPlayedConnecting : public CDialogRunner, public CRedialTimer {
 public:
  explicit CPlayedConnecting(CFakeRas& ras) : m_Ras(ras) {}
  int RunDialog(CDialog& dialog) override {
    auto* d = dynamic_cast<CConnectingDlg*>(&dialog);
    if (d == nullptr) return IDCANCEL;
    ++Opened;
    // Redial waits go to this class instead of a real timer, so a thousand attempts take no
    // waiting time. It has to be set before the session opens the dialog.
    d->UseRedialTimer(this);
    CHeadlessDialog session(dialog);
    while (!session->IsEnded()) {
      // The number of dials so far is the number of the current attempt. With Connect at 2, the
      // first pass sees 1 and reports an error, the timer leads to a second dial, and the next
      // pass sees 2 and reports the connection. With Connect at 0 no attempt matches, and the loop
      // ends when the dialog gives up.
      const bool up = static_cast<int>(m_Ras.Dials.size()) == Connect;
      // Sent rather than posted, so the dialog has dealt with the event, and armed the timer if it
      // wants to redial, before m_Armed is looked at.
      SendMessage(m_Ras.Notify, WM_RASDIALEVENT, up ? RASCS_Connected : RASCS_ConnectDevice, up ? 0 : 678);
      if (m_Armed) {
        // Cleared before the timer call, since OnTimer may arm the timer again; clearing it
        // afterwards would lose that request.
        m_Armed = false;
        d->OnTimer(kRedialTimerId);
      }
    }
    return session->GetResult();
  }
  BOOL Set(UINT, UINT elapseMs) override {
    EXPECT_EQ(elapseMs, kRedialDelayMs);
    m_Armed = true;
    return TRUE;
  }
  void Kill(UINT) override { m_Armed = false; }
  int Connect = 0;  // the attempt that comes up; 0: none
  int Opened = 0;

 private:
  CFakeRas& m_Ras;
  bool m_Armed = false;
};

TEST_F(AppTest, AStartDialsTheEntryThroughTheConnectingDialog) {
  struct Case {
    const char* name;
    bool lineUp;
    LONG retries;
    int connect;
    BOOL dialled;
    size_t dials;
  };
  // The dial counts follow from retries + 1: 2 retries give 3 dials. The largest count gives 1001,
  // so it is held to 1000 retries, and -5 is treated as 0 retries, which gives one dial. A line
  // that is already up needs neither a dial nor the dialog.
  const Case cases[] = {
      {"a line already up is used", true, 2, 0, TRUE, 0},
      {"the second try comes up", false, 2, 2, TRUE, 2},
      {"retries + 1 tries, then the start fails", false, 2, 0, FALSE, 3},
      {"a count beyond the dialog's range", false, 0x7FFFFFFF, 0, FALSE, 1001},
      {"a negative count is one try", false, -5, 0, FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeRas ras;
    ras.Entries = {"Home", "Work"};
    ras.DialOpensLine = true;
    if (c.lineUp) ras.Lines.push_back({5, "Work", RASCS_Connected});
    SetRasLibraryForTesting(&ras);
    ASSERT_TRUE(App().InitInstance({}));
    // Set on the running application after start-up, which would have overwritten these members
    // with the stored settings.
    App().Dialer.Use = 1;
    App().Dialer.Entry = "Work";
    App().Dialer.Retries = c.retries;
    App().Dialer.Account = "me";
    CPlayedConnecting dialogs(ras);
    dialogs.Connect = c.connect;
    CUiServices services = GetUiServices();
    services.Dialogs = &dialogs;
    {
      CUiServicesScope scope(services);
      CAppRunHost host(App());
      EXPECT_TRUE(host.UsesDialup());
      EXPECT_EQ(host.DialUp(), c.dialled);
    }
    EXPECT_EQ(dialogs.Opened, c.lineUp ? 0 : 1);
    EXPECT_EQ(ras.Dials.size(), c.dials);
    if (!ras.Dials.empty()) {
      EXPECT_EQ(ras.Dials[0].UserName, "me");
    }
    App().ExitInstance();
    m_App.reset();
    // The dial-up module is shut down while this round's library is still installed. The next
    // round makes its own library and has InitInstance set the module up again over it.
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }
}

// The program as a second process: it hands its request to this one.
int SpawnNetcrane(const std::vector<std::string>& args, const std::string& runtime) {
  std::vector<std::string> all = {NETCRANE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings held by all, so that list may not change from here until
  // the process has been spawned.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string env = "XDG_RUNTIME_DIR=" + runtime;
  // The child gets this one variable and nothing else of the environment. Sharing the runtime
  // folder is what lets it find this process's socket.
  char* envp[] = {env.data(), nullptr};
  pid_t pid = 0;
  // Here and below, -1 stands for a process that could not be started or did not exit normally; a
  // real exit status lies between 0 and 255, so the two cannot be confused.
  if (posix_spawn(&pid, NETCRANE_EXE, nullptr, nullptr, argv.data(), envp) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Another instance's quit asks nothing, so a change since the last save
// would be lost: a project with a file is saved before the program ends;
// an unchanged one is not written again, and an untitled one is not saved
// (that would ask for a name).
TEST_F(AppTest, QuitFromAnotherInstanceSavesAChangedProjectThatHasAFile) {
  struct Case {
    const char* name;
    bool titled;
    bool changed;
    UINT startsAfter;  // in the file; unused when untitled
  };
  // The counts are those of the starting addresses in the file: one is saved when the project is
  // made, and the change adds a second, so 2 means that the quit saved and 1 that the file was
  // left alone.
  const Case cases[] = {
      {"changed", true, true, 2},
      {"unchanged", true, false, 1},
      {"untitled", false, true, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each round its own file, so no round can read what an earlier one saved.
    const std::string path = Project(("quit" + std::to_string(n++) + ".ncx").c_str());
    if (c.titled) {
      CZelDoc made;
      ASSERT_TRUE(made.OnNewDocument());
      ASSERT_GE(made.AddStartingAddressUrl("http://127.0.0.1/first.htm"), 0);
      ASSERT_TRUE(made.SaveToPath(path.c_str()));
    }
    struct stat before {};
    if (c.titled) {
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
    }
    m_App.reset();
    m_Presenter.Boxes.clear();
    CRecordingApp& app = App();
    ASSERT_TRUE(app.InitInstance(c.titled ? std::vector<std::string>{path} : std::vector<std::string>{}));
    if (c.changed) {
      ASSERT_GE(app.GetDocument()->AddStartingAddressUrl("http://127.0.0.1/added.htm"), 0);
    }
    PostMessage(app.GetMainFrame()->GetHandle(), WM_QUITAPP);
    m_Loop.SetIdleHandler(&app);
    EXPECT_EQ(m_Loop.Run(), 0);
    m_Loop.SetIdleHandler(nullptr);
    EXPECT_EQ(app.ExitInstance(), ExitStatus::Completed);
    EXPECT_TRUE(m_Presenter.Boxes.empty()) << "nothing is asked: " << m_Presenter.Boxes[0].Text;
    if (!c.titled) {
      // Either state is accepted after the exit: the document may be gone already, or it is still
      // there and has no file name.
      EXPECT_TRUE(app.GetDocument() == nullptr || app.GetDocument()->GetPathName().IsEmpty());
      continue;
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    if (!c.changed) {
      // Both signs of a write are compared. A save that puts a new file in place of the old one
      // changes the inode, and one that writes into the same file changes the time.
      EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                  after.st_mtim.tv_sec == before.st_mtim.tv_sec)
          << "rewritten";
    }
    m_App.reset();
    // A separate document reads the file from disk, so the count cannot come from the
    // application's memory.
    CZelDoc read;
    ASSERT_TRUE(read.OnOpenDocument(path.c_str()));
    EXPECT_EQ(read.Database.StartAddresses.GetSize(), c.startsAfter);
  }
}

TEST_F(AppTest, TwoProcessesHandOverAnAddressAndAQuit) {
  // Run before this process becomes an instance, so the child finds nobody listening. After
  // InitInstance the same request has to be accepted.
  EXPECT_EQ(SpawnNetcrane({"/add", "http://127.0.0.1/x.htm"}, m_Runtime), ExitStatus::NoInstance)
      << "no instance runs yet";
  EXPECT_EQ(SpawnNetcrane({"/close"}, m_Runtime), ExitStatus::Completed) << "nothing to close is no error";
  CRecordingApp& app = App();
  ASSERT_TRUE(app.InitInstance({}));
  CTargetRef frame = app.GetMainFrame()->GetHandle();
  // Each child is waited for until it ends, and it ends only once this process has answered it.
  // The waiting is therefore done on another thread, while the message loop runs on this one and
  // serves the requests.
  auto children = std::async(std::launch::async, [&] {
    std::vector<int> statuses;
    statuses.push_back(SpawnNetcrane({"/add", "http://127.0.0.1:8080/a b.htm"}, m_Runtime));
    statuses.push_back(SpawnNetcrane(
        {"/ADD", "javascript:if(confirm('x'))window.location='http://127.0.0.1/j'"}, m_Runtime));
    statuses.push_back(SpawnNetcrane({"/close"}, m_Runtime));
    // Should the quit not have arrived, the test still ends.
    PostMessage(frame, WM_QUITAPP);
    return statuses;
  });
  m_Loop.SetIdleHandler(&app);
  m_Loop.Run();
  m_Loop.SetIdleHandler(nullptr);
  std::vector<int> statuses = children.get();
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0}));
  // The order is certain because the children run one after another. The blank in the first
  // address must come through the hand-over unchanged.
  EXPECT_EQ(app.Added, (std::vector<std::string>{"http://127.0.0.1:8080/a b.htm", "http://127.0.0.1/j"}));
  EXPECT_EQ(app.ExitInstance(), ExitStatus::Completed);
}

}  // namespace
