// Fetch jobs against nginx (plain and with TLS) and through tinyproxy.
#include "network/tlssession.h"
#include "tests/e2e/server_process.h"
#include "tests/support/job_runner.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <string>

namespace {

// index.html is given this time on disk, and the date test expects it back as the job's date and
// sends it as If-Modified-Since. It is in whole seconds because HTTP dates carry nothing finer.
constexpr LONG kModified = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
const char kPage[] = "<html><head><title>Index</title></head><body>index</body></html>";

// Fills n bytes that a test can compute again for comparison. i * 7 alone repeats every 256 bytes;
// adding i / 251 shifts later blocks, so a lost or swapped block shows: byte 0 is 0, while byte
// 256 is (1792 + 1) & 0xFF = 1. Zero bytes occur too, so the data also exercises code that must
// not stop at a NUL.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// One nginx with a plain server (port 0) and four TLS servers (ports 1 to 4:
// a good certificate, one for another host, an expired one, one from an
// unknown root), each TLS server with an access log of its own; one
// tinyproxy that asks for credentials and tunnels only to the TLS ports.
struct CServers {
  CNginx Nginx;
  CTinyproxy Proxy;
  std::string Error;
  // Set only after both servers are up. On an early return it stays false, and Error goes into the
  // message of each failing test.
  bool Started = false;

  // The values serve as the n in %PORTn%, as the argument of Nginx.Port() and as the index into
  // Logs, so all three must change together. The TLS ports must stay contiguous, since the
  // ConnectPort loop runs from Good to Unknown.
  enum { Plain = 0, Good = 1, OtherHost = 2, Expired = 3, Unknown = 4 };
  static constexpr const char* Logs[] = {"access", "good", "otherhost", "expired", "unknown"};

  std::string LogOf(int port) const { return Nginx.Dir() + "/logs/" + Logs[port] + ".log"; }

  // The order matters: nginx starts first because the files go under its folder and the proxy's
  // configuration needs its port numbers. The files can come after the start, as nginx opens them
  // when a request asks for them.
  void Start() {
    const CTestCa& ca = GetTestCa();
    auto tls = [](int port, const CTestCertificate& identity, const char* log) {
      return "  server {\n    listen 127.0.0.1:%PORT" + std::to_string(port) +
             "% ssl;\n    ssl_certificate " + identity.CertFile + ";\n    ssl_certificate_key " +
             identity.KeyFile + ";\n    root %DIR%/html;\n    access_log %DIR%/logs/" + log + ".log;\n  }\n";
    };
    const std::string servers =
        "  server {\n"
        "    listen 127.0.0.1:%PORT0%;\n"
        "    root %DIR%/html;\n"
        "    location = /old.html { return 301 /index.html; }\n"
        "    location = /host { default_type text/plain; return 200 \"$http_host\"; }\n"
        "    location /private/ { auth_basic \"private\"; auth_basic_user_file %DIR%/htpasswd; }\n"
        "  }\n" +
        tls(Good, ca.Localhost, "good") + tls(OtherHost, ca.OtherHost, "otherhost") +
        tls(Expired, ca.Expired, "expired") + tls(Unknown, ca.Unknown, "unknown");
    // The 5 covers %PORT0% to %PORT4%; another server block needs a higher count.
    if (!Nginx.Start(servers, 5, Error)) return;
    const std::string html = Nginx.Dir() + "/html";
    WriteFileText(html + "/index.html", kPage);
    // Set after the file is written, since writing would move the modification time to now.
    utimbuf times{kModified, kModified};
    ::utime((html + "/index.html").c_str(), &times);
    WriteFileText(html + "/files/data.gif", "GIF89a" + Pattern(5000));
    // Must stay larger than the 65536 byte threshold in the spill test.
    WriteFileText(html + "/files/large.bin", Pattern(300000));
    WriteFileText(html + "/private/secret.txt", "the secret");
    WriteFileText(Nginx.Dir() + "/htpasswd", "user:{PLAIN}secret\n");

    std::string lines = "BasicAuth proxyuser proxypass\n";
    // Once a ConnectPort line is given, tinyproxy refuses tunnels to other ports. The plain port
    // is left out on purpose: the proxy test expects 403 for it.
    for (int port = Good; port <= Unknown; ++port)
      lines += "ConnectPort " + std::to_string(Nginx.Port(port)) + "\n";
    if (!Proxy.Start(lines, Error)) return;
    Started = true;
  }
};

class HttpE2e : public ::testing::Test {
 protected:
  // The servers are started once and shared by the tests of the suite, so their logs grow from
  // test to test.
  static void SetUpTestSuite() {
    s_Servers = new CServers();
    s_Servers->Start();
    CTlsSettings settings;
    settings.CaFile = GetTestCa().CaFile;
    // With the system store off, only the test CA counts as a root, which is what makes the
    // Unknown certificate fail.
    settings.UseSystemStore = false;
    std::string error;
    // Appended, so that an error from Start is kept. SetUp checks Error as well as Started, so
    // this failure stops the tests even when both servers run.
    if (!g_TlsCredentials.Configure(settings, &error))
      s_Servers->Error += "the test CA cannot be used: " + error;
  }
  static void TearDownTestSuite() {
    delete s_Servers;
    s_Servers = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_Servers->Started && s_Servers->Error.empty()) << s_Servers->Error; }

  CServers& Servers() { return *s_Servers; }
  std::string Url(int port, const std::string& path, const char* scheme = "http") {
    return Servers().Nginx.Url(static_cast<unsigned>(port), path, scheme);
  }
  // The settings stay in Runner.Manager for later runs, so a test that mixes cases must set them
  // before each one. Without credentials the user and password are emptied, which clears those of
  // an earlier case.
  void UseProxy(BOOL withCredentials) {
    Runner.Manager.UseProxy = TRUE;
    Runner.Manager.ProxyHost = "127.0.0.1";
    Runner.Manager.ProxyPort = Servers().Proxy.Port();
    Runner.Manager.ProxyUser = withCredentials ? "proxyuser" : "";
    Runner.Manager.ProxyPassword = withCredentials ? "proxypass" : "";
  }

  // Made anew for each test, as googletest builds a fixture object per test, so proxy settings do
  // not leak from one test into the next.
  CJobRunner Runner;
  static CServers* s_Servers;
};

CServers* HttpE2e::s_Servers = nullptr;

// Counts the log entries of index.html requests answered with 200. The version is part of the text
// searched for, so a job that asked with another HTTP version would not be counted.
size_t CountGoodRequests(const std::string& log) {
  size_t n = 0;
  for (size_t at = 0; (at = log.find("\"GET /index.html HTTP/1.0\" 200", at)) != std::string::npos; ++at) ++n;
  return n;
}

}  // namespace

TEST_F(HttpE2e, PagesFilesRedirectsAndErrors) {
  struct Case {
    const char* name;
    std::string path;
    void (*set)(CFetchRequest&);
    WORD status;
    std::string type;
    std::string body;  // checked when not empty
    // Compared in every case, so an empty string means that no redirect may be reported.
    std::string redirect;
  };
  auto none = [](CFetchRequest&) {};
  const std::string port = std::to_string(Servers().Nginx.Port(CServers::Plain));
  const std::vector<Case> cases = {
      {"a static page", "/index.html", none, 200, "text/html", kPage, ""},
      {"a file", "/files/data.gif", none, 200, "image/gif", "GIF89a" + Pattern(5000), ""},
      {"a redirect", "/old.html", none, 301, "text/html", "", "http://127.0.0.1:" + port + "/index.html"},
      {"a missing page: the server's error page is read", "/missing.html", none, 404, "text/html", "", ""},
      {"the Host line as the server saw it", "/host", none, 200, "text/plain", "127.0.0.1:" + port, ""},
      {"the folder behind Basic authentication, with the account", "/private/secret.txt",
       [](CFetchRequest& r) {
         r.Account = "user";
         r.Password = "secret";
       },
       200, "text/plain", "the secret", ""},
      {"without an account", "/private/secret.txt", none, 401, "text/html", "", ""},
      {"with a wrong password", "/private/secret.txt",
       [](CFetchRequest& r) {
         r.Account = "user";
         r.Password = "wrong";
       },
       401, "text/html", "", ""},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFetchRequest r = Runner.Request(Url(CServers::Plain, c.path), id++);
    c.set(r);
    CJobResult got = Runner.Run(r);
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status) << got.HeaderBlock;
    EXPECT_EQ(got.ContentType, c.type);
    if (!c.body.empty()) {
      // Compared inside EXPECT_TRUE so that a failure prints the size and not thousands of binary
      // bytes.
      EXPECT_TRUE(got.Body == c.body) << got.Body.size() << " bytes";
    }
    EXPECT_EQ(got.Redirect, c.redirect);
    // The error page names its status, so finding "404" or "401" in the body shows that the body
    // was read and not just the status line.
    if (c.status == 404 || c.status == 401) {
      EXPECT_NE(got.Body.find(std::to_string(c.status)), std::string::npos) << got.Body;
    }
  }
}

TEST_F(HttpE2e, DatesAndIfModifiedSince) {
  CJobResult got = Runner.Run(Runner.Request(Url(CServers::Plain, "/index.html"), 1));
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(got.Date, kModified) << "the file's date is its Last-Modified";

  // The server itself answers 304 to a copy that is as new as the file.
  CFetchRequest again = Runner.Request(Url(CServers::Plain, "/index.html"), 2);
  // Must equal the file's time: by default nginx answers 304 only on an exact match.
  again.IfModifiedSince = CTimeStamp(kModified);
  got = Runner.Run(again);
  EXPECT_EQ(got.Status, 304);
  EXPECT_EQ(got.HeaderBlock.rfind("HTTP/1.1 304", 0), 0u) << got.HeaderBlock;
  EXPECT_EQ(got.Body, "");
}

TEST_F(HttpE2e, ALargeFileSpills) {
  CTempDir project;
  CFetchRequest r = Runner.Request(Url(CServers::Plain, "/files/large.bin"), 1);
  r.SpillFolder = (project.Path() + "/ncptmp").c_str();
  // The 300000 bytes exceed this, so the body is expected in SpillFile and Body stays empty, while
  // ContentLength still gives the full size.
  r.SpillThreshold = 65536;
  CJobResult got = Runner.Run(r);
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(got.ContentLength, 300000u);
  EXPECT_EQ(got.Body, "");
  ASSERT_FALSE(got.SpillFile.empty());
  EXPECT_TRUE(ReadFileText(got.SpillFile) == Pattern(300000));
}

TEST_F(HttpE2e, ThroughTheProxy) {
  struct Case {
    const char* name;
    std::string url;
    BOOL credentials;
    // A refusal of a plain request shows as the proxy's own 407. When a tunnel is refused the job
    // ends with 808, and only the header block tells why: 407 for credentials, 403 for the port.
    WORD status;
    std::string body;
    std::string headerStart;
  };
  const std::vector<Case> cases = {
      {"an absolute address", Url(CServers::Plain, "/index.html"), TRUE, 200, kPage, "HTTP/1.1 200"},
      {"without the proxy's credentials", Url(CServers::Plain, "/index.html"), FALSE, 407, "",
       "HTTP/1.0 407"},
      {"https through a tunnel", Url(CServers::Good, "/index.html", "https"), TRUE, 200, kPage,
       "HTTP/1.1 200"},
      {"a tunnel without the proxy's credentials", Url(CServers::Good, "/index.html", "https"), FALSE, 808,
       "", "HTTP/1.0 407"},
      {"a tunnel to a port the proxy refuses", Url(CServers::Plain, "/index.html", "https"), TRUE, 808, "",
       "HTTP/1.0 403"},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseProxy(c.credentials);
    CJobResult got = Runner.Run(Runner.Request(c.url, id++));
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status) << got.HeaderBlock;
    if (!c.body.empty()) {
      EXPECT_EQ(got.Body, c.body);
    }
    EXPECT_EQ(got.HeaderBlock.rfind(c.headerStart, 0), 0u) << got.HeaderBlock;
  }
}

// Verified servers answer; the others end the job with 815 before any
// request reaches them, directly and through the proxy's tunnel.
TEST_F(HttpE2e, HttpsChecksTheServer) {
  struct Case {
    const char* name;
    int port;
    const char* host;
    WORD status;
  } cases[] = {
      {"a good certificate, by address", CServers::Good, "127.0.0.1", 200},
      {"a good certificate, by name", CServers::Good, "localhost", 200},
      {"a certificate for another host", CServers::OtherHost, "127.0.0.1", 815},
      {"an expired certificate", CServers::Expired, "127.0.0.1", 815},
      {"a certificate from an unknown root", CServers::Unknown, "127.0.0.1", 815},
  };
  // Other tests fetch the same page from this server, so only the growth of the count is
  // meaningful.
  const size_t logged = CountGoodRequests(ReadFileText(Servers().LogOf(CServers::Good)));
  LONG id = 1;
  for (BOOL proxy : {FALSE, TRUE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (proxy ? ", through the proxy" : ""));
      if (proxy && std::string(c.host) != "127.0.0.1") continue;  // the proxy would resolve the name itself
      if (proxy)
        UseProxy(TRUE);
      else
        Runner.Manager.UseProxy = FALSE;
      // Built by hand because the host varies between the address and the name, which Url() has no
      // parameter for.
      const std::string url = "https://" + std::string(c.host) + ":" +
                              std::to_string(Servers().Nginx.Port(static_cast<unsigned>(c.port))) +
                              "/index.html";
      CJobResult got = Runner.Run(Runner.Request(url, id++));
      ASSERT_TRUE(got.Done);
      EXPECT_EQ(got.Status, c.status);
      if (c.status == 200) {
        EXPECT_EQ(got.Body, kPage);
      } else {
        EXPECT_EQ(got.RequestText, "") << "no request is made for a server that failed the check";
      }
    }
  }
  // Once nginx has logged the three good requests, the refused servers
  // would have logged anything they had been sent.
  EXPECT_TRUE(WaitForFile(Servers().LogOf(CServers::Good), [&](const std::string& log) {
    // Three are two direct requests, by address and by name, and one through the tunnel, where the
    // case by name is skipped.
    return CountGoodRequests(log) == logged + 3;
  })) << ReadFileText(Servers().LogOf(CServers::Good));
  // The whole log must be empty, not just unchanged, as no other test here sends requests to these
  // servers.
  for (int port : {CServers::OtherHost, CServers::Expired, CServers::Unknown})
    EXPECT_EQ(ReadFileText(Servers().LogOf(port)), "") << CServers::Logs[port];
}
