#include "dialogs/proxydlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/headlesscontrols.h"
#include "network/fetchmanager.h"
#include "platform/registry.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kFields[] = {IDC_PROXY_ADDRESS, IDC_PROXY_PORT, IDC_PROXY_ACCOUNT, IDC_PROXY_PASSWORD};

std::vector<BOOL> FieldsEnabled(CHeadlessControls& c) {
  std::vector<BOOL> enabled;
  for (int id : kFields) enabled.push_back(c.IsEnabled(id));
  return enabled;
}
const std::vector<BOOL> kAllOn(4, TRUE), kAllOff(4, FALSE);

TEST(ProxyDialog, TheFieldsFollowTheUseBox) {
  for (int use : {0, 1}) {
    SCOPED_TRACE(use);
    CProxyDlg d;
    d.m_nUse = use;
    d.m_strAddress = "proxy";
    d.m_nPort = 8080;
    CHeadlessDialog s(d);
    EXPECT_EQ(FieldsEnabled(s.Controls()), use ? kAllOn : kAllOff);
    EXPECT_EQ(s->GetText(IDC_PROXY_PORT), "8080");
    ASSERT_TRUE(s->Click(IDC_PROXY_USE));
    EXPECT_EQ(FieldsEnabled(s.Controls()), use ? kAllOff : kAllOn);
    ASSERT_TRUE(s->Click(IDC_PROXY_USE));
    EXPECT_EQ(FieldsEnabled(s.Controls()), use ? kAllOn : kAllOff);
  }
}

TEST(ProxyDialog, OkChecksPortAndAddressOnlyWhenTheProxyIsUsed) {
  const std::string range = "Please enter an integer between 1 and 65535.";
  struct Case {
    int use;
    const char* address;
    const char* port;
    const char* shown;       // the message, "" for none (the dialog ends with OK)
    const char* handedBack;  // the address on OK
    int focus;               // the field the focus is on after a refusal
  } cases[] = {
      {1, "  Proxy.Example.TEST \t", "8080", "", "proxy.example.test", 0},
      {1, "127.0.0.1", "3128", "", "127.0.0.1", 0},
      {1, "", "8080", "", "", 0},
      {1, "my proxy", "8080", kProxyAddressRefusedText, nullptr, IDC_PROXY_ADDRESS},
      {1, "my_proxy", "8080", kProxyAddressRefusedText, nullptr, IDC_PROXY_ADDRESS},
      {1, "http://proxy", "8080", kProxyAddressRefusedText, nullptr, IDC_PROXY_ADDRESS},
      {1, "proxy", "0", kProxyPortMissingText, nullptr, IDC_PROXY_PORT},
      {1, "proxy", "65536", range.c_str(), nullptr, IDC_PROXY_PORT},
      {1, "proxy", "", "Please enter an integer.", nullptr, IDC_PROXY_PORT},
      // Unused: nothing is checked, the address goes back as typed.
      {0, " http://A B ", "0", "", " http://A B ", 0},
      {0, "proxy", "", "", "proxy", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " : " + c.port);
    CProxyDlg d;
    d.m_nUse = 1;
    d.m_nPort = 3128;
    CHeadlessDialog s(d);
    ASSERT_TRUE(s->Type(IDC_PROXY_ADDRESS, c.address));
    ASSERT_TRUE(s->Type(IDC_PROXY_PORT, c.port));
    ASSERT_TRUE(s->Type(IDC_PROXY_ACCOUNT, "me"));
    ASSERT_TRUE(s->Type(IDC_PROXY_PASSWORD, "pw"));
    if (!c.use) {
      ASSERT_TRUE(s->Click(IDC_PROXY_USE));
    }
    ASSERT_TRUE(s->Click(IDOK));
    if (*c.shown == '\0') {
      EXPECT_TRUE(s->IsEnded());
      EXPECT_EQ(s->GetResult(), IDOK);
      EXPECT_TRUE(s->Messages().empty());
      EXPECT_STREQ(d.m_strAddress.GetText(), c.handedBack);
      EXPECT_EQ(d.m_nUse, c.use);
      EXPECT_STREQ(d.m_strAccount.GetText(), "me");
      EXPECT_STREQ(d.m_strPassword.GetText(), "pw");
      // An emptied port of an unused proxy keeps the port it had.
      EXPECT_EQ(d.m_nPort, *c.port ? std::stoi(c.port) : 3128);
    } else {
      EXPECT_FALSE(s->IsEnded());
      ASSERT_EQ(s->Messages().size(), 1u);
      EXPECT_EQ(s->Messages()[0].Text, c.shown);
      EXPECT_EQ(s->Messages()[0].Icon, NoticeIcon::Exclamation);
      EXPECT_EQ(s->GetFocus(), c.focus);
    }
  }
}

TEST(ProxyDialog, AddressCharacters) {
  for (const char* good : {"proxy", "proxy-1.example.test", "192.168.0.1", ""})
    EXPECT_TRUE(CProxyDlg::IsProxyAddress(good)) << good;
  for (const char* bad : {"a b", "a_b", "http://a", "a:80", "Proxy", "[::1]", "a/b", "\xc3\xa9"})
    EXPECT_FALSE(CProxyDlg::IsProxyAddress(bad)) << bad;
}

// ---- Autoconfigure: the fetch manager's detection, in a private settings
// store and with the test's own environment.

class ProxyAutoconfigure : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"http_proxy",  "https_proxy", "HTTP_PROXY",
                                               "HTTPS_PROXY", "no_proxy",    "NO_PROXY"};
  ProxyAutoconfigure() {
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      if (v) m_Saved.emplace_back(name, v);
      ::unsetenv(name);
    }
    // The proxy in force, which Autoconfigure must leave alone.
    fm.UseProxy = TRUE;
    fm.ProxyHost = "127.0.0.9";
    fm.ProxyPort = 3129;
  }
  ~ProxyAutoconfigure() override {
    for (const char* name : kVariables) ::unsetenv(name);
    for (auto& [name, value] : m_Saved) ::setenv(name.c_str(), value.c_str(), 1);
  }
  void ExpectProxyInForceUnchanged() {
    EXPECT_TRUE(fm.UseProxy);
    EXPECT_STREQ(fm.ProxyHost.GetText(), "127.0.0.9");
    EXPECT_EQ(fm.ProxyPort, 3129);
  }
  static constexpr const char* kBrowserKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  static void StoreBrowserProxy(DWORD enable, const char* server) {
    CSettingsStore& store = GetUserSettingsStore();
    ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, kBrowserKey, "ProxyEnable", CRegValue::Dword(enable)));
    ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, kBrowserKey, "ProxyServer", CRegValue::Text(server)));
  }

  CScopedUserDirs dirs;
  CFetchManager fm;

 private:
  std::vector<std::pair<std::string, std::string>> m_Saved;
};

TEST_F(ProxyAutoconfigure, ShowsWhatDetectionFindsAndLeavesTheProxyInForce) {
  struct Case {
    const char* name;
    DWORD browserEnable;        // with browserServer
    const char* browserServer;  // null: no browser keys
    const char* httpProxy;      // null: unset
    int use;
    const char* address;
    const char* port;
  } cases[] = {
      {"nothing found", 0, nullptr, nullptr, 0, "", "80"},
      {"the environment", 0, nullptr, "http://127.0.0.1:3128/", 1, "127.0.0.1", "3128"},
      {"the browser's keys first", 1, "ftp=127.0.0.5:21;http=127.0.0.6:8080", "http://127.0.0.1:3128/", 1,
       "127.0.0.6", "8080"},
      {"the browser's proxy switched off", 0, "127.0.0.7:8000", nullptr, 0, "127.0.0.7", "8000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetUserSettingsStore().DeleteKeyTree(HKEY_CURRENT_USER, kBrowserKey);
    if (c.browserServer) StoreBrowserProxy(c.browserEnable, c.browserServer);
    if (c.httpProxy)
      ::setenv("http_proxy", c.httpProxy, 1);
    else
      ::unsetenv("http_proxy");
    CProxyDlg d(&fm);
    d.m_nUse = 1;
    d.m_strAddress = "before.test";
    d.m_nPort = 1;
    CHeadlessDialog s(d);
    ASSERT_TRUE(s->Type(IDC_PROXY_ACCOUNT, "typed"));
    ASSERT_TRUE(s->Click(IDC_PROXY_AUTOCONFIGURE));
    EXPECT_EQ(s->GetCheck(IDC_PROXY_USE), c.use);
    EXPECT_EQ(s->GetText(IDC_PROXY_ADDRESS), c.address);
    EXPECT_EQ(s->GetText(IDC_PROXY_PORT), c.port);
    EXPECT_EQ(FieldsEnabled(s.Controls()), c.use ? kAllOn : kAllOff);
    EXPECT_EQ(s->GetText(IDC_PROXY_ACCOUNT), "typed") << "what was typed is kept";
    ExpectProxyInForceUnchanged();
    EXPECT_TRUE(s->Messages().empty());
  }
}

TEST_F(ProxyAutoconfigure, WithoutAFetchManagerTheButtonChangesNothing) {
  ::setenv("http_proxy", "http://127.0.0.1:3128/", 1);
  CFetchManager* none = nullptr;
  std::swap(g_FetchManager, none);
  CProxyDlg d;
  d.m_strAddress = "kept.test";
  {
    CHeadlessDialog s(d);
    ASSERT_TRUE(s->Click(IDC_PROXY_AUTOCONFIGURE));
    EXPECT_EQ(s->GetText(IDC_PROXY_ADDRESS), "kept.test");
    EXPECT_EQ(s->GetCheck(IDC_PROXY_USE), 0);
  }
  std::swap(g_FetchManager, none);
}

}  // namespace
