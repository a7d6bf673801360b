#include "shell/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "tests/support/tempdir.h"

namespace {

const std::string kKey = "Software\\Corrigan Ludford\\Netcrane QIV";

class SettingsTest : public ::testing::Test {
 protected:
  CScopedUserDirs m_Dirs;

  static void Put(const char* section, const char* name, const CRegValue& value) {
    ASSERT_TRUE(GetUserSettingsStore().Write(HKEY_CURRENT_USER, kKey + "\\" + section, name, value));
  }
  static CRegValue Get(HKEY root, const std::string& key, const char* name) {
    CRegValue value;
    GetUserSettingsStore().Read(root, key, name, value);
    return value;
  }
  std::string File() const { return ReadFileText(GetUserSettingsStore().GetFile()); }
};

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
  CProxyOptions proxy;
  proxy.Use = 1;
  proxy.Port = 1;
  proxy.Server = "stale";
  ReadProxySettings(proxy);
  EXPECT_EQ(proxy.Use, 0);
  EXPECT_EQ(proxy.Port, 80);
  EXPECT_TRUE(proxy.Server.IsEmpty());
  EXPECT_TRUE(proxy.Password.IsEmpty());

  CDialerOptions dialer;
  dialer.Retries = 9;
  ReadDialerSettings(dialer);
  EXPECT_EQ(dialer.Use, 0);
  EXPECT_EQ(dialer.Retries, 0);
  EXPECT_EQ(dialer.AutoDisconnect, 0);
  EXPECT_TRUE(dialer.Entry.IsEmpty());

  CUserOptions user;
  user.IntegrateBrowser = 0;
  user.FreeSpace = 0;
  ReadUserSettings(user);
  EXPECT_EQ(user.FreeSpace, 24u);
  EXPECT_EQ(user.IntegrateBrowser, 1) << "the browser command is installed by default";
  EXPECT_EQ(user.UseTaskbar, 0);
  EXPECT_TRUE(user.LastProject.IsEmpty());

  CMessageOptions message;
  message.Name = "";
  ReadMessageSettings(message);
  EXPECT_STREQ(message.Name.c_str(), "Netcrane QIV");
  EXPECT_EQ(message.Option, 0);
}

TEST_F(SettingsTest, SectionsRoundTripThroughTheStore) {
  CProxyOptions proxy{1, "cache.local", 3128, "me", "pw \"x\""};
  WriteProxySettings(proxy);
  CDialerOptions dialer{1, "Work", 3, "acct", "dial-pw", "555 1234", 1, 2, 1, 1};
  WriteDialerSettings(dialer);
  CUserOptions user{10, 20, 30, 100, "/home/u/site.ncx", 1, 0};
  WriteUserSettings(user);
  CMessageOptions message{2, "Me", "a@x", "b", "c"};
  WriteMessageSettings(message);

  CProxyOptions p;
  ReadProxySettings(p);
  EXPECT_EQ(p.Use, 1);
  EXPECT_STREQ(p.Server.c_str(), "cache.local");
  EXPECT_EQ(p.Port, 3128);
  EXPECT_STREQ(p.Account.c_str(), "me");
  EXPECT_STREQ(p.Password.c_str(), "pw \"x\"");
  CDialerOptions d;
  ReadDialerSettings(d);
  EXPECT_EQ(d.Use, 1);
  EXPECT_STREQ(d.Entry.c_str(), "Work");
  EXPECT_EQ(d.Retries, 3);
  EXPECT_STREQ(d.Account.c_str(), "acct");
  EXPECT_STREQ(d.Password.c_str(), "dial-pw");
  EXPECT_STREQ(d.Number.c_str(), "555 1234");
  EXPECT_EQ(d.DisconnectAll, 1);
  EXPECT_EQ(d.AutoDisconnect, 2);
  EXPECT_EQ(d.AutoReconnect, 1);
  EXPECT_EQ(d.ConfirmDisconnect, 1);
  CUserOptions u;
  ReadUserSettings(u);
  EXPECT_EQ(u.Explored, 10u);
  EXPECT_EQ(u.Bytes, 20u);
  EXPECT_EQ(u.Retrieved, 30u);
  EXPECT_EQ(u.FreeSpace, 100u);
  EXPECT_STREQ(u.LastProject.c_str(), "/home/u/site.ncx");
  EXPECT_EQ(u.UseTaskbar, 1);
  EXPECT_EQ(u.IntegrateBrowser, 0);
  CMessageOptions m;
  ReadMessageSettings(m);
  EXPECT_EQ(m.Option, 2);
  EXPECT_STREQ(m.Name.c_str(), "Me");
  EXPECT_STREQ(m.Addr3.c_str(), "c");

  std::string file = File();
  EXPECT_EQ(file.find("dial-pw"), std::string::npos) << "passwords never stand in clear in the store";
  EXPECT_EQ(file.find("pw \\\"x"), std::string::npos);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey + "\\Proxy", "Password").Type, REG_BINARY);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey + "\\User", "UseTaskbar"), CRegValue::Dword(1));
}

TEST_F(SettingsTest, APlainPasswordIsReadAndWrittenBackProtected) {
  for (const char* section : {"Proxy", "Dialer"}) {
    Put(section, "Password", CRegValue::Text("hunter2"));
    Put(section, "Account", CRegValue::Text("old"));
  }
  CProxyOptions proxy;
  ReadProxySettings(proxy);
  CDialerOptions dialer;
  ReadDialerSettings(dialer);
  EXPECT_STREQ(proxy.Password.c_str(), "hunter2");
  EXPECT_STREQ(dialer.Password.c_str(), "hunter2");
  ASSERT_NE(File().find("hunter2"), std::string::npos);

  WriteProxySettings(proxy);
  WriteDialerSettings(dialer);
  EXPECT_EQ(File().find("hunter2"), std::string::npos) << File();
  CProxyOptions again;
  ReadProxySettings(again);
  CDialerOptions dialAgain;
  ReadDialerSettings(dialAgain);
  EXPECT_STREQ(again.Password.c_str(), "hunter2");
  EXPECT_STREQ(dialAgain.Password.c_str(), "hunter2");
}

TEST_F(SettingsTest, StoredValuesThatCannotBeUsedTakeTheirDefaults) {
  struct Case {
    CRegValue port;
    LONG read;
  };
  const Case cases[] = {
      {CRegValue::Dword(8080), 8080},
      {CRegValue::Dword(65535), 65535},
      {CRegValue::Dword(0), 80},
      {CRegValue::Dword(70000), 80},
      {CRegValue::Dword(0xFFFFFFFF), 80},
      {CRegValue::Text("8080"), 80},
      {CRegValue::Binary(std::string(4, 'x')), 80},
  };
  for (const Case& c : cases) {
    Put("Proxy", "Port", c.port);
    CProxyOptions proxy;
    ReadProxySettings(proxy);
    EXPECT_EQ(proxy.Port, c.read);
  }
  Put("User", "UseTaskbar", CRegValue::Dword(7));
  Put("User", "FreeSpace", CRegValue::Text("12"));
  Put("Message", "Name", CRegValue::Text(""));
  CUserOptions user;
  ReadUserSettings(user);
  EXPECT_EQ(user.UseTaskbar, 1);
  EXPECT_EQ(user.FreeSpace, 24u) << "a value of another type is a missing one";
  CMessageOptions message;
  ReadMessageSettings(message);
  EXPECT_STREQ(message.Name.c_str(), "Netcrane QIV");
  WriteUserSettings(user);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey + "\\User", "UseTaskbar"), CRegValue::Dword(1))
      << "flags are written 0 or 1";
}

TEST_F(SettingsTest, ProfileValuesAnswerTheirDefaultsWhenMissingOrOfAnotherType) {
  EXPECT_EQ(GetProfileInt("Settings", "Splitter", 200), 200);
  EXPECT_STREQ(GetProfileString("Settings", "Windows", "none").c_str(), "none");
  ASSERT_TRUE(WriteProfileInt("Settings", "Splitter", -5));
  ASSERT_TRUE(WriteProfileString("Settings", "Windows", ""));
  EXPECT_EQ(GetProfileInt("Settings", "Splitter", 200), -5);
  EXPECT_STREQ(GetProfileString("Settings", "Windows", "none").c_str(), "") << "an empty text is a value";
  EXPECT_EQ(GetProfileInt("Settings", "Windows", 3), 3);
  EXPECT_STREQ(GetProfileString("Settings", "Splitter", "d").c_str(), "d");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kKey + "\\Settings", "Splitter"), CRegValue::Dword(0xFFFFFFFBu));
}

TEST_F(SettingsTest, AScheduledRunResultGoesUnderTheLocalMachineRoot) {
  struct Case {
    LONG number;
    CScheduledRunResult result;
    const char* key;
    const char* project;
    const char* text;
  };
  const Case cases[] = {
      {7,
       {"/home/u/site.ncx", "Project Completed", 0},
       "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule7",
       "/home/u/site.ncx",
       "Project Completed"},
      {0, {"", "", 12}, "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule0", " ", " "},
      {-3, {"p", "", 1}, "SOFTWARE\\Corrigan Ludford\\Netcrane Scheduler\\Schedule-3", "p", " "},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ScheduledRunKey(c.number).c_str(), c.key);
    ASSERT_TRUE(WriteScheduledRunResult(c.number, c.result));
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, c.key, "Project"), CRegValue::Text(c.project));
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, c.key, "Result"), CRegValue::Text(c.text));
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, c.key, "Error"), CRegValue::Dword(c.result.Error));
    EXPECT_FALSE(GetUserSettingsStore().KeyExists(HKEY_CURRENT_USER, c.key));
  }
}

}  // namespace
