// File > Proxy Server..., Free Space Limit... and Message Options...: each
// opens its dialog over the application's settings, and OK stores what it
// hands back; Cancel changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/headlesscontrols.h"
#include "network/fetchmanager.h"
#include "platform/registry.h"
#include "resources/ids.h"
#include "scanning/linkform.h"
#include "shell/shell_test_support.h"

namespace {

// Stored and Store append a backslash and a section name, so "Proxy" and "User" are subkeys of
// this key.
const std::string kKey = "Software\\Corrigan Ludford\\Netcrane QIV";

// Reads the settings store directly instead of asking the application, so an expectation on it
// shows that a value was written and not just held in memory.
CRegValue Stored(const std::string& section, const char* name) {
  CRegValue value;
  GetUserSettingsStore().Read(HKEY_CURRENT_USER, kKey + "\\" + section, name, value);
  return value;
}

// ASSERT_TRUE needs a function returning void. On failure it leaves just this helper: the calling
// test runs on, already marked as failed. A value meant to be read at start-up must be stored
// before Start.
void Store(const std::string& section, const char* name, const CRegValue& value) {
  ASSERT_TRUE(GetUserSettingsStore().Write(HKEY_CURRENT_USER, kKey + "\\" + section, name, value));
}

// Plays the user of whichever dialog a command opens.
class CPlayedSettings : public CDialogRunner {
 public:
  // Takes the place of the modal loop: the template id is recorded, then the script in Play works
  // the controls. A script that does not end the dialog counts as Cancel, so the command returns
  // without storing.
  int RunDialog(CDialog& dialog) override {
    Opened.push_back(dialog.GetTemplateId());
    CHeadlessDialog session(dialog);
    if (Play) Play(session.Controls());
    return session->IsEnded() ? session->GetResult() : IDCANCEL;
  }
  // Set anew before each command; the commands run it synchronously, so its expectations are
  // checked before they return.
  std::function<void(CHeadlessControls&)> Play;
  std::vector<unsigned int> Opened;
};

class SettingsCommands : public AppFixture {
 protected:
  // The runner is installed after InitInstance, so it serves the dialogs opened by the test's own
  // commands.
  void Start() {
    // Detection has run before: the proxy is the user's own.
    Store("Proxy", "Checked", CRegValue::Dword(1));
    ASSERT_TRUE(App().InitInstance({}));
    // Copying the services in force keeps the fixture's presenter; just the dialog runner is
    // exchanged.
    CUiServices s = GetUiServices();
    s.Dialogs = &runner;
    scope.emplace(s);
  }
  // The scope goes first, so the services stop pointing at the runner. m_App is tested directly
  // because App() would create a new application in a test that has already destroyed its own.
  void TearDown() override {
    scope.reset();
    if (m_App) App().ExitInstance();
  }
  CPlayedSettings runner;
  std::optional<CUiServicesScope> scope;
};

// The three runs share one application, so each opens on what the last one left: the first two on
// the stored values, the third on localhost and port 8080.
TEST_F(SettingsCommands, ProxyServerOpensWithTheSettingsAndOkStoresThemEverywhere) {
  Store("Proxy", "Use", CRegValue::Dword(1));
  Store("Proxy", "Server", CRegValue::Text("127.0.0.1"));
  Store("Proxy", "Port", CRegValue::Dword(3128));
  Store("Proxy", "Account", CRegValue::Text("me"));
  // Stored as plain text on purpose: a write by OK turns the type into REG_BINARY, so finding
  // REG_SZ after Cancel shows that nothing was written.
  Store("Proxy", "Password", CRegValue::Text("older-plain"));
  Start();
  CFetchManager* fm = App().GetFetchManager();

  // Cancel: nothing changes.
  runner.Play = [](CHeadlessControls& c) {
    EXPECT_EQ(c.GetCheck(IDC_PROXY_USE), 1);
    EXPECT_EQ(c.GetText(IDC_PROXY_ADDRESS), "127.0.0.1");
    EXPECT_EQ(c.GetText(IDC_PROXY_PORT), "3128");
    EXPECT_EQ(c.GetText(IDC_PROXY_ACCOUNT), "me");
    EXPECT_EQ(c.GetText(IDC_PROXY_PASSWORD), "older-plain");
    // Without an edit, Cancel would have nothing to drop and the checks below would prove little.
    c.Type(IDC_PROXY_ADDRESS, "127.0.0.2");
    c.Click(IDCANCEL);
  };
  App().OnProxyServer();
  EXPECT_EQ(runner.Opened, std::vector<unsigned int>{IDD_PROXY});
  EXPECT_STREQ(App().Proxy.Server.c_str(), "127.0.0.1");
  EXPECT_STREQ(fm->ProxyHost.c_str(), "127.0.0.1");
  EXPECT_EQ(Stored("Proxy", "Password").Type, REG_SZ) << "not written again";

  // OK: stored in the application, the fetch manager and the settings.
  runner.Play = [](CHeadlessControls& c) {
    // The blanks and capitals must be gone in all three places: each is expected to hold
    // "localhost".
    c.Type(IDC_PROXY_ADDRESS, "  LocalHost ");
    c.Type(IDC_PROXY_PORT, "8080");
    c.Type(IDC_PROXY_PASSWORD, "secret-pw");
    c.Click(IDOK);
  };
  App().OnProxyServer();
  EXPECT_STREQ(App().Proxy.Server.c_str(), "localhost");
  EXPECT_TRUE(fm->UseProxy);
  EXPECT_STREQ(fm->ProxyHost.c_str(), "localhost");
  EXPECT_EQ(fm->ProxyPort, 8080);
  EXPECT_STREQ(fm->ProxyPassword.c_str(), "secret-pw");
  EXPECT_EQ(Stored("Proxy", "Server"), CRegValue::Text("localhost"));
  EXPECT_EQ(Stored("Proxy", "Port"), CRegValue::Dword(8080));
  EXPECT_EQ(Stored("Proxy", "Password").Type, REG_BINARY) << "the password is stored protected";
  // The type REG_BINARY alone would not show that the bytes differ from the password, so the whole
  // settings file is searched for it.
  EXPECT_EQ(ReadFileText(GetUserSettingsStore().GetFile()).find("secret-pw"), std::string::npos);

  // Switched off with a port of 0: nothing is checked, the port becomes 80.
  runner.Play = [](CHeadlessControls& c) {
    c.Type(IDC_PROXY_PORT, "0");
    // The box is still checked from the earlier runs, so one click clears it.
    c.Click(IDC_PROXY_USE);
    c.Click(IDOK);
  };
  App().OnProxyServer();
  EXPECT_FALSE(fm->UseProxy);
  EXPECT_EQ(fm->ProxyPort, 80);
  EXPECT_EQ(Stored("Proxy", "Use"), CRegValue::Dword(0));
  EXPECT_EQ(Stored("Proxy", "Port"), CRegValue::Dword(80));
}

TEST_F(SettingsCommands, FreeSpaceLimitIsKeptAndWrittenAtExit) {
  Start();
  // No limit is stored beforehand, so 24 is what the application starts with. Cancel goes first:
  // when the OK pass opens on 24 again, the 0 typed before was dropped.
  for (bool ok : {false, true}) {
    runner.Play = [ok](CHeadlessControls& c) {
      EXPECT_EQ(c.GetText(IDC_FREE_SPACE), "24");
      c.Type(IDC_FREE_SPACE, "0");
      c.Click(ok ? IDOK : IDCANCEL);
    };
    App().OnFreeSpaceLimit();
    EXPECT_EQ(App().User.FreeSpace, ok ? 0u : 24u);
  }
  EXPECT_EQ(runner.Opened, (std::vector<unsigned int>{IDD_FREE_SPACE, IDD_FREE_SPACE}));
  // The store is read after the exit because that is when the limit is written. TearDown then
  // calls ExitInstance a second time.
  App().ExitInstance();
  EXPECT_EQ(Stored("User", "FreeSpace"), CRegValue::Dword(0));
}

// The options exist twice, in the application's Message and in the global g_MessageSettings; both
// are followed through start-up, OK, exit and the application's destruction.
TEST_F(SettingsCommands, MessageOptionsReachTheLinksOfFilesNotRetrieved) {
  Store("Message", "Option", CRegValue::Dword(1));
  Store("Message", "Addr1", CRegValue::Text("http://127.0.0.1/missing.htm"));
  Start();
  EXPECT_EQ(g_MessageSettings.Option, 1) << "the stored options are in force from the start";
  EXPECT_STREQ(g_MessageSettings.Addr1.GetText(), "http://127.0.0.1/missing.htm");

  runner.Play = [](CHeadlessControls& c) {
    EXPECT_EQ(c.GetCheck(IDC_MESSAGE_OPTION1), 1);
    EXPECT_EQ(c.GetText(IDC_MESSAGE_PRODUCT), "Netcrane QIV");
    EXPECT_TRUE(c.IsEnabled(IDC_MESSAGE_ADDRESS));
    EXPECT_FALSE(c.IsEnabled(IDC_MESSAGE_FILE));
    // The file box is disabled under option 1, so option 2 is chosen to type into it. Going back
    // to option 0 then shows that the text of an option not chosen is stored as well.
    c.Click(IDC_MESSAGE_OPTION2);
    c.Type(IDC_MESSAGE_FILE, "gone.htm");
    c.Click(IDC_MESSAGE_OPTION0);
    c.Type(IDC_MESSAGE_PRODUCT, "");
    c.Click(IDOK);
  };
  App().OnMessageOptions();
  EXPECT_EQ(App().Message.Option, 0);
  EXPECT_STREQ(App().Message.Addr2.c_str(), "gone.htm");
  // The application keeps the name empty; the title is put in its place just in the global copy.
  EXPECT_TRUE(App().Message.Name.IsEmpty());
  EXPECT_EQ(g_MessageSettings.Option, 0);
  EXPECT_STREQ(g_MessageSettings.Addr2.GetText(), "gone.htm");
  EXPECT_STREQ(g_MessageSettings.Name.GetText(), "Netcrane QIV") << "an empty name reads as the title";
  App().ExitInstance();
  EXPECT_EQ(Stored("Message", "Option"), CRegValue::Dword(0));
  EXPECT_EQ(Stored("Message", "Addr2"), CRegValue::Text("gone.htm"));
  // Option was 0 before this, so the emptied Addr2 is the check that tells whether the global was
  // reset.
  m_App.reset();
  EXPECT_EQ(g_MessageSettings.Option, 0);
  EXPECT_TRUE(g_MessageSettings.Addr2.IsEmpty()) << "the application's options end with it";
}

// With 7 stored no button is checked and none is clicked, so OnMessageOptions must end with the 7
// it began with, while the address typed in the same run is still taken.
TEST_F(SettingsCommands, AStoredOptionOfNoneOfTheFourStaysWhenNoneIsChosen) {
  Store("Message", "Option", CRegValue::Dword(7));
  Start();
  runner.Play = [](CHeadlessControls& c) {
    for (int id : {IDC_MESSAGE_OPTION0, IDC_MESSAGE_OPTION1, IDC_MESSAGE_OPTION2, IDC_MESSAGE_OPTION3})
      EXPECT_EQ(c.GetCheck(id), 0) << id;
    c.Type(IDC_MESSAGE_ADDRESS, "http://127.0.0.1/x.htm");
    c.Click(IDOK);
  };
  App().OnMessageOptions();
  EXPECT_EQ(App().Message.Option, 7);
  EXPECT_STREQ(App().Message.Addr1.c_str(), "http://127.0.0.1/x.htm");
}

}  // namespace
