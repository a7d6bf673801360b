#include "network/fetchmanager.h"

#include "foundation/registry.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

TEST(ProxySettings, ProxyServerText) {
  struct Case {
    const char* text;
    bool taken;
    const char* host;
    LONG port;
  } cases[] = {
      {"ftp=ftp.example:21;http=web.example:3128", true, "web.example", 3128},
      {"cache.example:8080", true, "cache.example", 8080},
      {"ftp=ftp.example:21", false, "", 80},
      {"http=plain.example", true, "plain.example", 80},
      {"HTTP= spaced.example :81", true, "spaced.example", 81},
      {"https=s.example:443;gopher=g.example:70;socks=k.example:1080", false, "", 80},
      {"first.example:1;second.example:2", true, "second.example", 2},
      {"only.example:3128;", true, "only.example", 3128},
      {"", false, "", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CByteString host;
    LONG port = 80;
    EXPECT_EQ(ParseProxyServerText(CByteString(c.text), host, port), c.taken ? TRUE : FALSE);
    EXPECT_STREQ(host.GetText(), c.host);
    EXPECT_EQ(port, c.port);
  }
}

namespace {

// Sets the proxy variables for one case and puts the old values back.
class CProxyEnvironment {
 public:
  CProxyEnvironment() {
    for (const char* name : Names)
      if (const char* v = std::getenv(name)) m_Saved.emplace_back(name, v);
    Clear();
  }
  ~CProxyEnvironment() {
    Clear();
    for (auto& [name, value] : m_Saved) ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Clear() {
    for (const char* name : Names) ::unsetenv(name);
  }
  static constexpr const char* Names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                          "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};

 private:
  std::vector<std::pair<std::string, std::string>> m_Saved;
};

}  // namespace

TEST(ProxySettings, EnvironmentStandIn) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> vars;
    bool found;
    const char* host;
    LONG port;
  } cases[] = {
      {"a full address", {{"http_proxy", "http://cache.test:3128/"}}, true, "cache.test", 3128},
      {"no port", {{"http_proxy", "http://cache.test"}}, true, "cache.test", 80},
      {"no scheme", {{"http_proxy", "cache.test:8080"}}, true, "cache.test", 8080},
      {"credentials are not a host",
       {{"http_proxy", "http://user:secret@cache.test:3128"}},
       true,
       "cache.test",
       3128},
      {"upper-case name", {{"HTTP_PROXY", "http://upper.test:1"}}, true, "upper.test", 1},
      {"https proxy alone", {{"https_proxy", "http://tls.test:3129"}}, true, "tls.test", 3129},
      {"http wins over https",
       {{"https_proxy", "http://tls.test:3129"}, {"http_proxy", "http://web.test:3"}},
       true,
       "web.test",
       3},
      {"no_proxy * turns it off",
       {{"http_proxy", "http://cache.test:3128"}, {"no_proxy", "*"}},
       false,
       "",
       0},
      {"no_proxy with hosts keeps it",
       {{"http_proxy", "http://cache.test:3128"}, {"no_proxy", "localhost"}},
       true,
       "cache.test",
       3128},
      {"a SOCKS proxy is no HTTP proxy", {{"http_proxy", "socks5://s.test:1080"}}, false, "", 0},
      {"empty", {{"http_proxy", ""}}, false, "", 0},
      {"nothing set", {}, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProxyEnvironment env;
    for (auto& [name, value] : c.vars) ::setenv(name, value, 1);
    CByteString host;
    LONG port = 0;
    EXPECT_EQ(ReadEnvironmentProxy(host, port), c.found ? TRUE : FALSE);
    EXPECT_STREQ(host.GetText(), c.host);
    EXPECT_EQ(port, c.port);
  }
}

namespace {

const char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kNetscapeProxy[] = "Software\\Netscape\\Netscape Navigator\\Proxy Information";

void SetBrowser(const char* command) {
  RegWriteString(HKEY_CLASSES_ROOT, ".htm", "", "browserfile");
  RegWriteString(HKEY_CLASSES_ROOT, "browserfile\\shell\\open\\command", "", command);
}

}  // namespace

// Detection reads the browser's keys from the settings store and, when
// they name no proxy, the environment.
TEST(ProxySettings, BrowserProxyDetection) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    BOOL use;
    const char* host;
    LONG port;
  } cases[] = {
      {"nothing anywhere", [] {}, FALSE, "", 80},
      {"the other browser's keys, chosen by its command",
       [] {
         SetBrowser("\"/opt/NetScape/netscape\" %1");
         RegWriteString(HKEY_CURRENT_USER, kNetscapeProxy, "HTTP_Proxy", "ns.test");
         RegWriteDword(HKEY_CURRENT_USER, kNetscapeProxy, "HTTP_Port", 8081);
       },
       TRUE, "ns.test", 8081},
      {"the other browser without a port",
       [] {
         SetBrowser("netscape -remote");
         RegWriteString(HKEY_CURRENT_USER, kNetscapeProxy, "HTTP_Proxy", "ns.test");
       },
       TRUE, "ns.test", 80},
      {"internet settings, enabled",
       [] {
         RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", 1);
         RegWriteString(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer",
                        "ftp=f.test:21;http=web.test:3128");
       },
       TRUE, "web.test", 3128},
      {"internet settings, not enabled",
       [] { RegWriteString(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", "web.test:3128"); }, FALSE,
       "web.test", 3128},
      {"the environment when the keys name none", [] { ::setenv("http_proxy", "http://env.test:3128/", 1); },
       TRUE, "env.test", 3128},
      {"the keys win over the environment",
       [] {
         ::setenv("http_proxy", "http://env.test:3128/", 1);
         RegWriteDword(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", 1);
         RegWriteString(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", "web.test:81");
       },
       TRUE, "web.test", 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScopedUserDirs dirs;
    CProxyEnvironment env;
    c.setUp();
    CFetchManager manager;
    manager.UseProxy = TRUE;
    manager.ProxyHost = "stale.test";
    manager.ProxyPort = 1;
    manager.GetBrowserProxy(0);
    EXPECT_EQ(manager.UseProxy, c.use);
    EXPECT_STREQ(manager.ProxyHost.GetText(), c.host);
    EXPECT_EQ(manager.ProxyPort, c.port);
  }
}
