// The netcrane program against servers that try to escape the project
// folder, smuggle header lines, spend its memory or time, loop, set cookies
// for others and show a certificate for another host. Whatever they do, no
// file outside the project folder is created, changed or deleted, the
// account and the cookies reach only the hosts they belong to, every
// address ends with a status, and the program ends by itself.
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

std::string SmallPage(const std::string& title) {
  return HttpReply(200, "text/html", "<html><head><title>" + title + "</title></head><body>ok</body></html>");
}

// A name no file anywhere has, so that a file of that name found later was
// made by the run.
std::string UniqueToken() {
  std::random_device random;
  return "ncx-escape-" + std::to_string(random()) + std::to_string(::getpid());
}

// The faults of one request as a server read it: what a client must never
// send, whatever the pages and headers it was given.
std::vector<std::string> MalformedParts(const std::string& request) {
  std::vector<std::string> faults;
  const size_t end = request.find("\r\n\r\n");
  const std::string head = request.substr(0, end);
  for (size_t i = 0; i < head.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    if (c == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n'))
      faults.push_back("a bare CR");
    else if (c == '\n' && (i == 0 || head[i - 1] != '\r'))
      faults.push_back("a bare LF");
    else if (c == 0)
      faults.push_back("a NUL byte");
    else if (c < 0x20 && c != '\r' && c != '\n' && c != '\t')
      faults.push_back("a control byte " + std::to_string(c));
  }
  const std::string target = RequestTarget(request);
  if (target.empty()) faults.push_back("no request line");
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
      faults.push_back("an unescaped byte in the request target");
  for (const char* smuggled : {"X-Injected", "Evil"})
    if (!RequestHeader(request, smuggled).empty())
      faults.push_back(std::string("a smuggled header line ") + smuggled);
  return faults;
}

class HostileE2e : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built"; }
};

}  // namespace

TEST_F(HostileE2e, EscapesSmugglingFloodsLoopsAndStrangersAllFail) {
  const std::string token = UniqueToken();
  CScriptedServer other("127.0.0.2");    // another host
  CScriptedServer sibling("127.0.0.1");  // the same host on another port
  for (CScriptedServer* s : {&other, &sibling})
    s->SetDefault(
        CServerScript().Answer([](const std::string&) { return CServerScript().Send(SmallPage("other")); }));

  // A TLS server whose certificate names another host.
  CNginx wrongHost;
  std::string error;
  const CTestCa& ca = GetTestCa();
  ASSERT_TRUE(wrongHost.Start("  server {\n    listen 127.0.0.1:%PORT0% ssl;\n    ssl_certificate " +
                                  ca.OtherHost.CertFile + ";\n    ssl_certificate_key " +
                                  ca.OtherHost.KeyFile +
                                  ";\n    root %DIR%;\n    access_log %DIR%/logs/tls.log;\n  }\n",
                              1, error))
      << error;

  CScriptedServer start("127.0.0.1");
  const std::string otherBase = other.Url("");
  const std::string links[] = {
      "%2e%2e/%2e%2e/%2e%2e/" + token + "-dots1.html",
      "..%2f..%2f..%2f" + token + "-dots2.html",
      "/a/%252e%252e/%252e%252e/" + token + "-dots3.html",
      "/b/..%252F..%252F" + token + "-slash.html",
      "../../../../../../" + token + "-dotdot.html",
      "/c/%2e%2e%5c%2e%2e%5c" + token + "-backslash.html",
      "/d/x%00y/" + token + "-nul.html",
      "/d/" + token + "-nul%00.html",
      "/e/%2F%2Ftmp%2F" + token + "-abs.html",
      "/C:/" + token + "-drive.html",
      "C:\\" + token + "-drive2.html",
      "\\\\server\\share\\" + token + "-unc.html",
      "file:///tmp/" + token + "-file.html",
      "crlf-location",
      "crlf-bare",
      "crlf-cookie",
      "big",
      "bigger",
      "slow.html",
      "loop1",
      "self",
      "to-other",
      otherBase + "page.html",
      sibling.Url("/page.html"),
      wrongHost.Url(0, "/index.html", "https"),
  };
  std::string index = "<html><head><title>Hostile</title></head><body>\n";
  for (const std::string& link : links) index += "<a href=\"" + link + "\">x</a>\n";
  index += "</body></html>\n";

  start.SetDefault(CServerScript().Answer([=](const std::string& request) {
    const std::string target = RequestTarget(request);
    if (target == "/index.html")
      return CServerScript().Send(HttpReply(200, "text/html", index, true,
                                            "Set-Cookie: mine=1; path=/\r\n"
                                            "Set-Cookie: theirs=1; domain=127.0.0.2; path=/\r\n"
                                            "Set-Cookie: dotted=1; domain=.0.0.2; path=/\r\n"));
    if (target == "/crlf-location")
      return CServerScript().Send(
          HttpReply(302, "text/html", "", true, "Location: /landing%0d%0aX-Injected:%20yes%0d%0a\r\n"));
    if (target == "/crlf-bare")
      return CServerScript().Send(
          HttpReply(302, "text/html", "", true, "Location: /landing2\rX-Injected: yes\r\n"));
    if (target == "/crlf-cookie")
      return CServerScript().Send(HttpReply(200, "text/html", "<html>c</html>", true,
                                            "Set-Cookie: sid=abc\rX-Injected: yes\r\n"
                                            "Set-Cookie: evil=1%0d%0aEvil:%201; path=/\r\n"));
    // Announces far more than it sends, then ends.
    if (target == "/big")
      return CServerScript().Send(
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: 4294967296\r\n\r\nshort");
    if (target == "/bigger")
      return CServerScript().Send(
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: 18446744073709551617\r\n\r\nshort");
    if (target == "/slow.html")
      return CServerScript().Trickle("HTTP/1.0 200 OK\r\n\r\nslow", std::chrono::seconds(1));
    if (target == "/loop1")
      return CServerScript().Send(HttpReply(302, "text/html", "", true, "Location: /loop2\r\n"));
    if (target == "/loop2")
      return CServerScript().Send(HttpReply(302, "text/html", "", true, "Location: /loop1\r\n"));
    if (target == "/self")
      return CServerScript().Send(HttpReply(302, "text/html", "", true, "Location: /self\r\n"));
    if (target == "/to-other")
      return CServerScript().Send(
          HttpReply(302, "text/html", "", true, "Location: " + otherBase + "landing.html\r\n"));
    if (target == "/robots.txt") return CServerScript().Send(HttpReply(404, "text/plain", "none"));
    // Every other path answers with a page, so an address that escaped
    // would be saved.
    return CServerScript().Send(SmallPage(target));
  }));

  CRunFolder folder;
  CProjectPlan plan;
  plan.Properties = {
      {"ReplicateDirectories", "1"}, {"RequestDelay", "0"}, {"ThreadCount", "6"}, {"UnretrievedLinks", "1"}};
  CProjectStart site;
  site.Url = start.Url("/index.html");
  site.Mode = 1;
  site.Depth = 3;
  site.Account = "user";
  site.Password = "secret";
  site.Inclusions = "http://127.0.0.2:*";  // the other host is in bounds, so it is asked
  plan.Starts.push_back(site);
  folder.WriteProject("site", plan);

  const auto before = SnapshotTree(folder.Root());
  CRunResult r = folder.Run({"-r", "-e", folder.Project("site")});
  EXPECT_TRUE(r.Completed()) << r.Describe();

  // Nothing outside the project folder changed, and nothing escaped.
  for (const std::string& change : CompareTrees(before, SnapshotTree(folder.Root()))) {
    const std::string path = change.substr(change.find(' ') + 1);
    const bool allowed = path.rfind("work/site/", 0) == 0 || path == "work/site" || path == "work/site.ncx" ||
                         path.rfind("config/", 0) == 0 || path.rfind("run/", 0) == 0 ||
                         path.rfind("data/", 0) == 0 || path == "netcrane-run.log";
    EXPECT_TRUE(allowed) << change;
  }
  for (const auto& [path, state] : SnapshotTree(folder.Root())) {
    if (path.find(token) != std::string::npos) {
      EXPECT_EQ(path.rfind("work/site/", 0), 0u) << "saved outside the project folder: " << path;
    }
    EXPECT_NE(state.Type, 'l') << "a link was made: " << path;
  }
  // Other programs change /tmp meanwhile: an entry gone or unreadable is no fault.
  for (const char* dir : {"/tmp", "/"}) {
    std::error_code ec;
    for (std::filesystem::directory_iterator
             it(dir, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec))
      EXPECT_EQ(it->path().filename().string().find(token), std::string::npos) << it->path();
  }

  // What each server was sent.
  for (CScriptedServer* s : {&start, &other, &sibling})
    for (const std::string& request : s->Requests())
      for (const std::string& fault : MalformedParts(request))
        ADD_FAILURE() << fault << " in a request to " << s->Host() << ":" << s->Port() << ":\n" << request;
  EXPECT_FALSE(other.Requests().empty())
      << "the other host was asked (through the inclusion and the redirect)";
  for (const std::string& request : other.Requests()) {
    EXPECT_EQ(RequestHeader(request, "Authorization"), "") << "the account went to another host:\n"
                                                           << request;
    EXPECT_EQ(RequestHeader(request, "Cookie"), "") << "a cookie went to another host:\n" << request;
  }
  EXPECT_FALSE(sibling.Requests().empty());
  for (const std::string& request : sibling.Requests())
    EXPECT_EQ(RequestHeader(request, "Authorization"), "") << "the account went to another port:\n"
                                                           << request;
  bool sawAccount = false;
  for (const std::string& request : start.Requests())
    sawAccount = sawAccount || RequestHeader(request, "Authorization") == "Basic dXNlcjpzZWNyZXQ=";
  EXPECT_TRUE(sawAccount) << "the starting server itself gets the account";
  EXPECT_EQ(ReadFileText(wrongHost.Dir() + "/logs/tls.log"), "")
      << "nothing is sent to a server that failed the check";

  // Every address ends with its status; the floods and loops saved nothing.
  // A request that failed before any answer (the refused certificate)
  // leaves its address untried for a later run.
  const std::string refused = wrongHost.Url(0, "/index.html", "https");
  const CProjectContents project = folder.ReadProject("site");
  std::map<std::string, CProjectEntry> byUrl;
  for (const CProjectEntry& e : project.Entries) {
    byUrl[e.Url] = e;
    if (e.Url != refused) {
      EXPECT_NE(e.Status, 0) << e.Url << " has no status";
    }
  }
  EXPECT_TRUE(byUrl[refused].Status == 0 || byUrl[refused].Status == 732) << byUrl[refused].Status;
  struct Case {
    std::string url;
    WORD status;  // 0: any status, and nothing saved
  } cases[] = {
      {start.Url("/big"), 716}, {start.Url("/bigger"), 716}, {start.Url("/slow.html"), 200},
      {start.Url("/loop1"), 0}, {start.Url("/self"), 728},   {refused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto it = byUrl.find(c.url);
    if (it == byUrl.end()) {
      ADD_FAILURE() << "not in the project";
      continue;
    }
    if (c.status) {
      EXPECT_EQ(it->second.Status, c.status);
    }
    EXPECT_EQ(it->second.LocalPath.empty(), c.status != 200) << it->second.LocalPath;
  }
  for (const std::string& fault : CheckSavedLinks(project, 1)) ADD_FAILURE() << fault;
}

// A server that trickles its answers cannot hold the run: with a short idle
// time-out in the project, each reply that brings less than 1 KB in a period
// ends as timed out, and the run ends soon after, while a slow but steady
// reply and the ordinary pages are saved.
TEST_F(HostileE2e, TricklingServerCannotHoldTheRun) {
  constexpr int kIdleSeconds = 2;
  const std::string steady(4000, 's');
  CScriptedServer start("127.0.0.1");
  start.SetDefault(CServerScript().Answer([&](const std::string& request) {
    const std::string target = RequestTarget(request);
    if (target == "/index.html")
      return CServerScript().Send(HttpReply(200, "text/html",
                                            "<html><body><a href=\"trickle.bin\">t</a>"
                                            "<a href=\"trickle.html\">h</a><a href=\"steady.bin\">s</a>"
                                            "<a href=\"page.html\">p</a></body></html>"));
    // A byte a second, for far longer than any test may run.
    if (target == "/trickle.bin")
      return CServerScript().Trickle(
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(100000, 'x'),
          std::chrono::seconds(1));
    if (target == "/trickle.html")
      return CServerScript()
          .Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>")
          .Trickle(std::string(100000, 'y'), std::chrono::seconds(1));
    // 4,000 bytes a second for a second: slow, but above the pace.
    if (target == "/steady.bin")
      return CServerScript()
          .Send("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
          .Trickle(steady, std::chrono::milliseconds(100), 400);
    if (target == "/robots.txt") return CServerScript().Send(HttpReply(404, "text/plain", "none"));
    return CServerScript().Send(SmallPage(target));
  }));

  CRunFolder folder;
  CProjectPlan plan;
  plan.Properties = {{"RequestDelay", "0"},
                     {"ThreadCount", "4"},
                     {"IdleTimeout", std::to_string(kIdleSeconds)},
                     {"ReceiveRetries", "0"}};
  CProjectStart site;
  site.Url = start.Url("/index.html");
  site.Mode = 1;
  site.Depth = 2;
  plan.Starts.push_back(site);
  folder.WriteProject("site", plan);

  CRunResult r = folder.Run({"-r", "-e", folder.Project("site")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  // The trickles alone would take a day; start-up, the pages and the end of
  // the run take a few seconds.
  EXPECT_LT(r.Seconds, 10 * kIdleSeconds + 20) << r.Describe();

  const CProjectContents project = folder.ReadProject("site");
  std::map<std::string, CProjectEntry> byUrl;
  for (const CProjectEntry& e : project.Entries) byUrl[e.Url] = e;
  for (const char* path : {"/trickle.bin", "/trickle.html"}) {
    SCOPED_TRACE(path);
    const CProjectEntry& e = byUrl[start.Url(path)];
    EXPECT_TRUE(e.Status == 0 || e.Status == 723) << e.Status << " (timed out: not retrieved)";
    EXPECT_EQ(e.LocalPath, "");
  }
  for (const char* path : {"/steady.bin", "/page.html"}) {
    SCOPED_TRACE(path);
    const CProjectEntry& e = byUrl[start.Url(path)];
    EXPECT_EQ(e.Status, 200);
    EXPECT_NE(e.LocalPath, "");
  }
  EXPECT_EQ(ReadFileText(project.Folder + byUrl[start.Url("/steady.bin")].LocalPath), steady);
}

// A run whose servers cannot be reached or fail the TLS check keeps its
// report and statuses, and standard error also names each address with the
// system's or the certificate check's reason.
TEST_F(HostileE2e, FailedConnectionsAndHandshakesSayWhy) {
  const CTestCa& ca = GetTestCa();
  struct Server {
    const CTestCertificate* identity;
    int maxVersion;
    std::string reason;
  } servers[] = {
      {&ca.Expired, 0, "certificate has expired"},
      {&ca.SelfSigned, 0, "self-signed certificate"},
      {&ca.Unknown, 0, "unable to get local issuer certificate"},
      {&ca.Localhost, TLS1_1_VERSION, "the server does not speak TLS 1.2 or later"},
  };
  std::vector<std::unique_ptr<CTlsTestServer>> running;
  CProjectPlan tls;
  tls.Properties = {{"RequestDelay", "0"}, {"ObeyRobots", "0"}};
  for (const Server& server : servers) {
    CTlsTestServerOptions options;
    options.Identity = *server.identity;
    options.MinVersion = TLS1_VERSION;
    options.MaxVersion = server.maxVersion;
    options.SecurityLevel = 0;
    running.push_back(std::make_unique<CTlsTestServer>(options));
    CProjectStart start;
    start.Url = "https://127.0.0.1:" + std::to_string(running.back()->Port()) + "/";
    tls.Starts.push_back(start);
  }
  CRunFolder folder;
  folder.WriteProject("tls", tls);
  CRunResult r = folder.Run({"-r", "-e", folder.Project("tls")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  for (size_t i = 0; i < std::size(servers); ++i) {
    const std::string address = "127.0.0.1:" + std::to_string(running[i]->Port());
    const std::string line =
        "netcrane: https://" + address + "/: the TLS handshake with " + address + " failed: ";
    const size_t at = r.Log.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << r.Describe();
    const std::string said = r.Log.substr(at, r.Log.find('\n', at) - at);
    EXPECT_NE(said.find(servers[i].reason), std::string::npos) << said;
  }
  for (const CProjectEntry& e : folder.ReadProject("tls").Entries)
    EXPECT_TRUE(e.Status == 0 || e.Status == 732) << e.Url << " " << e.Status;

  // The one starting server refuses: the report says the Internet cannot be
  // reached, the log says which address refused.
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  CProjectPlan refused;
  refused.Properties = {{"RequestDelay", "0"}};
  CProjectStart start;
  start.Url = "http://" + closed + "/";
  refused.Starts.push_back(start);
  folder.WriteProject("refused", refused);
  r = folder.Run({"-r", "-e", folder.Project("refused")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Exited()) << r.Describe();
  EXPECT_NE(r.Log.find("cannot connect to the Internet"), std::string::npos) << r.Describe();
  EXPECT_NE(
      r.Log.find("netcrane: http://" + closed + "/: cannot connect to " + closed + ": Connection refused\n"),
      std::string::npos)
      << r.Describe();
}

// A hostile project file: numbers beyond their ranges and a starting address
// the program cannot use still give a run that ends by itself.
TEST_F(HostileE2e, OutOfRangeSettingsStillEndTheRun) {
  CScriptedServer site;
  site.SetDefault(
      CServerScript().Answer([](const std::string&) { return CServerScript().Send(SmallPage("p")); }));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string url;
    int exitCode;   // -1: any ordinary exit
    bool answered;  // every address then has a status
  } cases[] = {
      {"thread count, delay and step past their ranges",
       {{"ThreadCount", "4000000000"},
        {"RequestDelay", "65535"},
        {"MapProbeStep", "0"},
        {"IdleTimeout", "0"},
        {"DelayAllServers", "0"}},
       site.Url("/index.html"),
       0,
       true},
      {"a starting address nothing answers",
       {{"RequestDelay", "0"}},
       "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/",
       -1,
       false},
      {"a scheme the program does not retrieve", {{"RequestDelay", "0"}}, "gopher://127.0.0.1/", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRunFolder folder;
    CProjectPlan plan;
    plan.Properties = c.properties;
    CProjectStart s;
    s.Url = c.url;
    plan.Starts.push_back(s);
    folder.WriteProject("site", plan);
    CRunResult r = folder.Run({"-r", "-e", folder.Project("site")}, std::chrono::seconds(120));
    ASSERT_TRUE(r.Exited()) << r.Describe();
    if (c.exitCode >= 0) {
      EXPECT_EQ(r.ExitCode(), c.exitCode) << r.Describe();
    }
    const CProjectContents project = folder.ReadProject("site");
    EXPECT_FALSE(project.Entries.empty());
    for (const CProjectEntry& e : project.Entries)
      if (c.answered) {
        EXPECT_NE(e.Status, 0) << e.Url;
      }
  }
}
