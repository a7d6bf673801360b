// The netcrane program mirrors a site from real servers on 127.0.0.1,
// unattended: nginx (plain and with TLS under the tests' CA), an anonymous
// FTP server, and a scripted server for what nginx cannot do (a cookie
// gate, a server-side image map, Java classes). Then an update run, a
// relink without any server, a run through tinyproxy, and runs killed while
// they save.
#include "shell/settings.h"
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/e2e/server_process.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_ca.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// Every static file's date: long ago, so a file changed by a test is newer.
constexpr time_t kFileDate = 784111777;

std::string Gif(int seed, size_t size) {
  std::string s = "GIF89a";
  for (size_t i = 0; s.size() < size; ++i)
    s += static_cast<char>((i * 13 + static_cast<size_t>(seed) * 7) & 0xFF);
  return s;
}

// The class file bytes the scan looks at: the magic, a class it uses (in a
// type descriptor) and one of the system's, which is never fetched.
std::string ClassFile(const std::string& descriptors) {
  return std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x32", 8) + descriptors + std::string(16, '\0');
}

std::string Page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head>\n<body>\n" + body + "\n</body></html>\n";
}

const char kRobots[] = "User-agent: *\nDisallow: /private/\n";

// The servers of the site and what they hold. Made per test, so a test may
// change a file or stop the servers.
struct CMirrorSite {
  CNginx Nginx;  // port 0 plain, port 1 TLS
  CScriptedServer Dyn;
  CFtpServer Ftp;
  std::string Error;

  enum { Plain = 0, Tls = 1 };

  std::string Html() const { return Nginx.Dir() + "/html"; }
  std::string Base() const { return Nginx.Url(Plain, "/"); }
  std::string TlsBase() const { return Nginx.Url(Tls, "/", "https"); }
  std::string DynBase() const { return Dyn.Url("/"); }
  std::string FtpBase() const { return Ftp.Url("/"); }
  std::string AccessLog() const { return ReadFileText(Nginx.Dir() + "/logs/site.log"); }

  bool Start() {
    const CTestCa& ca = GetTestCa();
    const std::string types =
        "    types { text/html html htm; text/css css; application/javascript js; image/gif gif; "
        "text/plain txt; }\n";
    const std::string servers = "  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n" + types +
                                "    access_log %DIR%/logs/site.log;\n"
                                "    location = /old.html { return 301 /docs/moved.html; }\n"
                                "    location /auth/ { auth_basic \"members\"; auth_basic_user_file "
                                "%DIR%/htpasswd; }\n"
                                "  }\n"
                                "  server {\n    listen 127.0.0.1:%PORT1% ssl;\n    ssl_certificate " +
                                ca.Localhost.CertFile + ";\n    ssl_certificate_key " + ca.Localhost.KeyFile +
                                ";\n    root %DIR%/html;\n" + types +
                                "    access_log %DIR%/logs/tls.log;\n  }\n";
    if (!Nginx.Start(servers, 2, Error) || !Ftp.Start(Error)) return false;
    WriteFiles();
    StartDyn();
    return true;
  }

  void WriteFiles() {
    const std::string dyn = DynBase();
    std::map<std::string, std::string> files = {
        {"/index.html",
         "<html><head><title>Home</title>\n"
         "<link rel=\"stylesheet\" href=\"css/main.css\">\n"
         "<script src=\"js/menu.js\"></script>\n"
         "<script src=\"js/guess.js\"></script>\n"
         "</head>\n<body background=\"img/bg.gif\">\n"
         "<img src=\"img/logo.gif\">\n"
         "<a href=\"docs/a/page1.html\">one</a>\n"
         "<a href=\"docs/a/b/page2.html#part\">two</a>\n"
         "<a href=\"frames.html\">frames</a>\n"
         "<a href=\"form.html\">form</a>\n"
         "<a href=\"old.html\">moved</a>\n"
         "<a href=\"missing.html\">missing</a>\n"
         "<a href=\"auth/index.html\">members</a>\n"
         "<a href=\"excluded/skip.html\">excluded</a>\n"
         "<a href=\"" +
             dyn +
             "cookie/login.html\">login</a>\n"
             "<a href=\"" +
             dyn +
             "cookie/self.html\">again</a>\n"
             "<a href=\"" +
             dyn +
             "slow/hold.html\">held</a>\n"
             "<a href=\"" +
             dyn +
             "map/nav.map\"><img src=\"img/nav.gif\" ismap></a>\n"
             "<applet code=\"Clock.class\" codebase=\"" +
             dyn +
             "java/\" width=\"10\" height=\"10\"></applet>\n"
             "<a href=\"" +
             TlsBase() +
             "secure/page.html\">secure</a>\n"
             "<a href=\"" +
             FtpBase() +
             "pub/readme.txt\">by ftp</a>\n"
             "<a href=\"http://127.0.0.2:9/outside.html\">outside</a>\n"
             "</body></html>\n"},
        {"/css/main.css", "@import \"print.css\";\nbody { background: url(../img/tile.gif) }\n"},
        {"/css/print.css", "h1 { background-image: url(\"../img/print.gif\") }\n"},
        {"/js/guess.js", "var look = {'font-size': '1.2em', title: 'os.path'};\nshow('none.htm', 'x');\n"},
        {"/js/menu.js",
         "var next = '/docs/a/b/c/page3.html';\nvar pic = new Image();\npic.src = '/img/js.gif';\n"},
        {"/docs/a/page1.html", Page("One",
                                    "<a href=\"b/page2.html\">two</a> <a href=\"../../index.html\">home</a> "
                                    "<img src=\"../../img/logo.gif\">")},
        {"/docs/a/b/page2.html", Page("Two", "<h2 id=\"part\">part</h2><a href=\"c/page3.html\">three</a>")},
        // The robots text is not awaited before the first requests to a server
        // go out, so a link the first page holds may be judged before it is
        // in; the excluded link is met a few pages later.
        {"/docs/a/b/c/page3.html",
         Page("Three", "<p>deep</p><a href=\"../../../../private/secret.html\">private</a>")},
        {"/docs/moved.html", Page("Moved", "<p>here now</p>")},
        {"/frames.html",
         "<html><head><title>Frames</title></head>\n<frameset cols=\"50%,50%\">"
         "<frame src=\"frame_a.html\"><frame src=\"frame_b.html\"></frameset></html>\n"},
        {"/frame_a.html", Page("A", "<p>left</p>")},
        {"/frame_b.html", Page("B", "<p>right</p>")},
        {"/form.html", Page("Form",
                            "<form action=\"search.html\" method=\"get\">"
                            "<input type=\"hidden\" name=\"q\" value=\"1\"><input type=\"submit\"></form>")},
        {"/search.html", Page("Search", "<p>results</p>")},
        {"/private/secret.html", Page("Secret", "<p>robots keep out</p>")},
        {"/excluded/skip.html", Page("Skip", "<p>excluded by the project</p>")},
        {"/auth/index.html", Page("Members", "<p>members only</p>")},
        {"/secure/page.html", Page("Secure", "<p>over TLS</p>")},
        {"/robots.txt", kRobots},
    };
    const char* images[] = {"logo", "bg", "nav", "tile", "print", "js"};
    for (int i = 0; i < 6; ++i)
      files["/img/" + std::string(images[i]) + ".gif"] = Gif(i, 300 + static_cast<size_t>(i) * 50);
    for (const auto& [path, text] : files) {
      WriteFileText(Html() + path, text);
      utimbuf times{kFileDate, kFileDate};
      ::utime((Html() + path).c_str(), &times);
    }
    WriteFileText(Nginx.Dir() + "/htpasswd", "user:{PLAIN}secret\n");
    WriteFileText(Ftp.Root() + "/pub/readme.txt", "read me\r\nby ftp\r\n");
  }

  void StartDyn() {
    const std::string base = Base();
    Dyn.SetDefault(CServerScript().Answer([base](const std::string& request) {
      const std::string target = RequestTarget(request);
      const std::string cookies = RequestHeader(request, "Cookie");
      auto page = [](const std::string& body, const std::string& headers = "") {
        return CServerScript().Send(HttpReply(200, "text/html", body, true, headers));
      };
      // Unchanged since any date a client names.
      if (!RequestHeader(request, "If-Modified-Since").empty())
        return CServerScript().Send(HttpReply(304, "", "", false));
      if (target == "/robots.txt") return CServerScript().Send(HttpReply(200, "text/plain", kRobots));
      if (target == "/cookie/login.html")
        return page(Page("Login", "<a href=\"gate.html\">in</a>"), "Set-Cookie: session=ok; path=/\r\n");
      if (target == "/cookie/gate.html")
        return cookies.find("session=ok") != std::string::npos
                   ? page(Page("Gate", "<p>welcome</p>"))
                   : CServerScript().Send(HttpReply(403, "text/html", "no session"));
      // Asks again for itself, setting the cookie that lets it through.
      if (target == "/cookie/self.html")
        return cookies.find("visit=1") != std::string::npos
                   ? page(Page("Self", "<p>visited</p>"))
                   : CServerScript().Send(
                         HttpReply(302, "text/html", "", true,
                                   "Location: /cookie/self.html\r\nSet-Cookie: visit=1\r\n"));
      if (target == "/slow/hold.html")
        return CServerScript().WaitFor("hold").Send(HttpReply(200, "text/html", Page("Held", "<p>late</p>")));
      if (target.rfind("/map/nav.map?", 0) == 0) {
        // The left half leads to one page, the right half to another.
        const int x = std::atoi(target.c_str() + 13);
        const std::string to = x < 320 ? "docs/a/page1.html" : "docs/a/b/page2.html";
        return CServerScript().Send(HttpReply(302, "text/html", "", true, "Location: " + base + to + "\r\n"));
      }
      if (target == "/map/nav.map") return CServerScript().Send(HttpReply(200, "text/plain", "a map"));
      if (target == "/java/Clock.class")
        return CServerScript().Send(HttpReply(
            200, "application/java-vm",
            ClassFile(std::string("\x01\x00\x0eLwidgets/Hand;\x01\x00\x12Ljava/lang/String;", 38))));
      if (target == "/java/widgets/Hand.class")
        return CServerScript().Send(HttpReply(200, "application/java-vm", ClassFile("")));
      return CServerScript().Send(HttpReply(404, "text/html", "not here"));
    }));
  }
};

// The address of a path on a base ("http://127.0.0.1:1234/").
std::string At(const std::string& base, const std::string& path) { return base + path; }

// Returns once the clock has moved into its next second (at most a second).
void WaitForNextSecond() {
  const time_t now = ::time(nullptr);
  while (::time(nullptr) == now) ::usleep(10000);
}

class MirrorE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    Site = std::make_unique<CMirrorSite>();
    ASSERT_TRUE(Site->Start()) << Site->Error;
  }

  // The project of the site: its starting page with the members' account,
  // every file type, directories replicated, no delay.
  CProjectPlan SiteSpec() const {
    CProjectPlan plan;
    plan.Properties = {{"ReplicateDirectories", "1"}, {"RequestDelay", "0"},
                       {"ThreadCount", "4"},          {"ExploreServerMaps", "1"},
                       {"MapProbeStep", "160"},       {"AddMetaTags", "1"},
                       {"UnretrievedLinks", "0"},     {"ExcludedAddresses", "*/excluded/*"}};
    CProjectStart start;
    start.Url = At(Site->Base(), "index.html");
    start.Mode = 1;
    start.Depth = 10;
    start.Account = "user";
    start.Password = "secret";
    plan.Starts.push_back(start);
    return plan;
  }

  // A complete first run of the site; false (with failures) otherwise.
  void FirstRun() {
    Site->Dyn.Release("hold");
    Folder.WriteProject("site", SiteSpec());
    CRunResult r = Folder.Run({"-r", "-e", Folder.Project("site")});
    ASSERT_TRUE(r.Completed()) << r.Describe();
  }

  std::map<std::string, CProjectEntry> EntriesByUrl(const CProjectContents& project) const {
    std::map<std::string, CProjectEntry> byUrl;
    for (const CProjectEntry& e : project.Entries) byUrl[e.Url] = e;
    return byUrl;
  }

  std::unique_ptr<CMirrorSite> Site;
  CRunFolder Folder;
};

}  // namespace

// One run of the whole site: what is saved where, what is not and why, and
// that the saved pages work offline.
TEST_F(MirrorE2e, MirrorsTheSite) {
  const auto before = SnapshotTree(Folder.Root());
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  CProjectProperties properties;
  const CProjectContents project = Folder.ReadProject("site", &properties);
  auto byUrl = EntriesByUrl(project);

  const std::string base = Site->Base(), dyn = Site->DynBase();
  struct Case {
    std::string url;
    WORD status;
    std::string local;  // where it is saved; empty: not saved
    std::string bytes;  // the served bytes when they are saved unchanged
  };
  const std::string html = Site->Html();
  auto same = [&](const std::string& path) { return ReadFileText(html + path); };
  const std::vector<Case> cases = {
      {At(base, "index.html"), 200, "127.0.0.1/index.html", ""},
      {At(base, "css/main.css"), 200, "127.0.0.1/css/main.css", ""},
      {At(base, "css/print.css"), 200, "127.0.0.1/css/print.css", ""},
      {At(base, "js/menu.js"), 200, "127.0.0.1/js/menu.js", ""},
      // Its strings look like file names but are none: it is saved as served.
      {At(base, "js/guess.js"), 200, "127.0.0.1/js/guess.js", same("/js/guess.js")},
      {At(base, "js/1.2em"), 404, "", ""},
      {At(base, "img/logo.gif"), 200, "127.0.0.1/img/logo.gif", same("/img/logo.gif")},
      {At(base, "img/bg.gif"), 200, "127.0.0.1/img/bg.gif", same("/img/bg.gif")},
      {At(base, "img/nav.gif"), 200, "127.0.0.1/img/nav.gif", same("/img/nav.gif")},
      {At(base, "img/tile.gif"), 200, "127.0.0.1/img/tile.gif", same("/img/tile.gif")},
      {At(base, "img/print.gif"), 200, "127.0.0.1/img/print.gif", same("/img/print.gif")},
      {At(base, "img/js.gif"), 200, "127.0.0.1/img/js.gif", same("/img/js.gif")},
      {At(base, "docs/a/page1.html"), 200, "127.0.0.1/docs/a/page1.html", ""},
      {At(base, "docs/a/b/page2.html"), 200, "127.0.0.1/docs/a/b/page2.html", ""},
      {At(base, "docs/a/b/c/page3.html"), 200, "127.0.0.1/docs/a/b/c/page3.html", ""},
      {At(base, "frames.html"), 200, "127.0.0.1/frames.html", ""},
      {At(base, "frame_a.html"), 200, "127.0.0.1/frame_a.html", ""},
      {At(base, "frame_b.html"), 200, "127.0.0.1/frame_b.html", ""},
      {At(base, "form.html"), 200, "127.0.0.1/form.html", ""},
      {At(base, "old.html"), 301, "127.0.0.1/docs/moved.html", ""},
      {At(base, "docs/moved.html"), 200, "127.0.0.1/docs/moved.html", ""},
      {At(base, "missing.html"), 404, "", ""},
      {At(base, "private/secret.html"), 715, "", ""},
      {At(base, "excluded/skip.html"), 712, "", ""},
      {At(base, "auth/index.html"), 200, "127.0.0.1/auth/index.html", ""},
      {"http://127.0.0.2:9/outside.html", 709, "", ""},
      {At(dyn, "cookie/login.html"), 200, "127.0.0.1/cookie/login.html", ""},
      {At(dyn, "cookie/gate.html"), 200, "127.0.0.1/cookie/gate.html", ""},
      {At(dyn, "cookie/self.html"), 200, "127.0.0.1/cookie/self.html", ""},
      {At(dyn, "slow/hold.html"), 200, "127.0.0.1/slow/hold.html", ""},
      {At(dyn, "map/nav.map"), 200, "", ""},  // explored by its probes, not saved
      {At(dyn, "java/Clock.class"), 200, "127.0.0.1/java/Clock.class", ""},
      {At(dyn, "java/widgets/Hand.class"), 200, "127.0.0.1/java/widgets/Hand.class", ""},
      {At(Site->TlsBase(), "secure/page.html"), 200, "127.0.0.1/secure/page.html", ""},
      {At(Site->FtpBase(), "pub/readme.txt"), 200, "127.0.0.1/pub/readme.txt", "read me\r\nby ftp\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto it = byUrl.find(c.url);
    if (it == byUrl.end()) {
      ADD_FAILURE() << "not in the project";
      continue;
    }
    EXPECT_EQ(it->second.Status, c.status);
    EXPECT_EQ(it->second.LocalPath, c.local);
    if (!c.local.empty()) {
      struct stat st {};
      EXPECT_EQ(::stat((project.Folder + c.local).c_str(), &st), 0) << "not saved";
    }
    if (!c.bytes.empty()) {
      EXPECT_TRUE(ReadFileText(project.Folder + c.local) == c.bytes) << "saved bytes differ";
    }
  }
  // The form's query makes an address of its own, saved under some name.
  auto search = byUrl.find(At(base, "search.html?q=1"));
  ASSERT_NE(search, byUrl.end()) << "the form's address with its query";
  EXPECT_EQ(search->second.Status, 200);
  EXPECT_FALSE(search->second.LocalPath.empty());

  // Every address met has its result: retrieved or a reason.
  for (const CProjectEntry& e : project.Entries) EXPECT_NE(e.Status, 0) << e.Url << " was left untried";

  // The saved pages work offline.
  for (const std::string& fault : CheckSavedLinks(project, properties.UnretrievedLinks))
    ADD_FAILURE() << fault;
  const std::string index = ReadFileText(project.Folder + "127.0.0.1/index.html");
  EXPECT_NE(index.find("<meta url=\"" + At(base, "index.html") + "\" retrieved=\""), std::string::npos)
      << "the address tag of a saved page";
  EXPECT_NE(index.find("USEMAP=#NCPMAP0"), std::string::npos)
      << "the server-side map became a client-side map";
  EXPECT_NE(index.find("<MAP NAME=NCPMAP0><AREA SHAPE=RECT COORDS=0,0,"), std::string::npos) << index;
  EXPECT_NE(index.find("HREF=\"docs/a/page1.html\""), std::string::npos) << "map areas link the local copies";
  EXPECT_NE(index.find("HREF=\"docs/a/b/page2.html\""), std::string::npos);
  EXPECT_NE(index.find("href=\"" + At(dyn, "map/nav.map") + "\""), std::string::npos)
      << "the link around the map keeps asking the server";
  EXPECT_NE(ReadFileText(project.Folder + "127.0.0.1/cookie/gate.html").find("welcome"), std::string::npos)
      << "the gate let the session cookie through";

  // The members' account went to the members' server only.
  for (const std::string& request : Site->Dyn.Requests())
    EXPECT_EQ(RequestHeader(request, "Authorization"), "") << request;
  bool members = false;
  for (const CAccessLine& line : ParseAccessLog(Site->AccessLog()))
    members = members || (line.Target == "/auth/index.html" && line.Status == 200);
  EXPECT_TRUE(members) << "nginx let the account in";

  // Nothing but the project, its folder and the program's own settings
  // changed under the temporary root.
  for (const std::string& change : CompareTrees(before, SnapshotTree(Folder.Root()))) {
    const std::string path = change.substr(change.find(' ') + 1);
    const bool allowed = path.rfind("work/site", 0) == 0 || path.rfind("config/", 0) == 0 ||
                         path.rfind("run/", 0) == 0 || path.rfind("data/", 0) == 0 ||
                         path == "netcrane-run.log";
    EXPECT_TRUE(allowed) << change;
  }
}

// An update run asks for every file again with its date: the unchanged ones
// answer 304 and stay as they are on disk; a changed one is fetched and
// saved again.
// The same run with the window open (offscreen) ends the same way: the same
// status, the same entries with the same statuses, the same files saved.
TEST_F(MirrorE2e, WithTheWindowTheRunIsTheSame) {
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  CRunFolder windowed;
  windowed.ExtraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  windowed.WriteProject("site", SiteSpec());
  CRunResult r = windowed.Run({"-r", "-e", windowed.Project("site")});
  ASSERT_TRUE(r.Completed()) << r.Describe();
  // The window was there: it brought the desktop integration up to date.
  struct stat st;
  EXPECT_EQ(::stat((windowed.Root() + "/data/applications/netcrane.desktop").c_str(), &st), 0) << r.Log;

  // Two outcomes of this site depend on timing in any run, window or not: a
  // robots.txt answer may come after the first requests to its server were
  // sent (the excluded page is then retrieved), and the server-side map may be
  // met first as a plain link or as the image's map. They are left out.
  auto timed = [](const std::string& name) {
    return name.find("/private") != std::string::npos || name.find("/map") != std::string::npos;
  };
  auto statuses = [&](const CProjectContents& project) {
    std::map<std::string, WORD> byUrl;
    for (const CProjectEntry& e : project.Entries)
      if (!timed(e.Url)) byUrl[e.Url] = e.Status;
    return byUrl;
  };
  const std::map<std::string, WORD> inWindow = statuses(windowed.ReadProject("site"));
  const std::map<std::string, WORD> without = statuses(Folder.ReadProject("site"));
  for (const auto& [url, status] : inWindow) {
    auto other = without.find(url);
    if (other == without.end())
      ADD_FAILURE() << url << " " << status << " only with the window";
    else
      EXPECT_EQ(status, other->second) << url;
  }
  for (const auto& [url, status] : without)
    EXPECT_TRUE(inWindow.count(url)) << url << " " << status << " only without the window";
  auto files = [&](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& [path, info] : SnapshotTree(folder))
      if (!timed("/" + path.substr(path.find('/') + 1))) names.insert(path);
    return names;
  };
  const std::set<std::string> savedInWindow = files(windowed.ProjectFolder("site"));
  const std::set<std::string> savedWithout = files(Folder.ProjectFolder("site"));
  for (const std::string& name : savedInWindow)
    EXPECT_TRUE(savedWithout.count(name)) << name << " saved only with the window";
  for (const std::string& name : savedWithout)
    EXPECT_TRUE(savedInWindow.count(name)) << name << " saved only without the window";
}

TEST_F(MirrorE2e, UpdateRunFetchesOnlyWhatChanged) {
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  Folder.ChangeProperties("site", {{"UpdateEmbedded", "1"}, {"UpdateOther", "1"}});
  const CProjectContents first = Folder.ReadProject("site");
  const size_t logged = ParseAccessLog(Site->AccessLog()).size();
  const size_t dynSeen = Site->Dyn.Requests().size();
  WriteFileText(Site->Html() + "/docs/a/page1.html",
                Page("One", "<p>changed</p><a href=\"b/page2.html\">two</a>"));
  const auto saved = SnapshotTree(first.Folder);
  std::map<std::string, std::string> texts;
  for (const auto& [path, state] : saved)
    if (state.Type == 'f') texts[path] = ReadFileText(first.Folder + path);

  // Entries carry the second they were retrieved in, and a run re-checks
  // only what was retrieved before the second it starts in.
  WaitForNextSecond();
  CRunResult r = Folder.Run({"-u", "-e", Folder.Project("site")});
  ASSERT_TRUE(r.Completed()) << r.Describe();

  const std::vector<CAccessLine> all = ParseAccessLog(Site->AccessLog());
  std::map<std::string, int> statuses;
  for (size_t i = logged; i < all.size(); ++i) statuses[all[i].Target] = all[i].Status;
  EXPECT_EQ(statuses["/docs/a/page1.html"], 200) << "the changed page is fetched again";
  for (const char* path : {"/index.html", "/css/main.css", "/img/logo.gif", "/docs/a/b/page2.html",
                           "/frames.html", "/docs/moved.html", "/auth/index.html"})
    EXPECT_EQ(statuses[path], 304) << path;
  const std::vector<std::string> dynRequests = Site->Dyn.Requests();
  for (size_t i = dynSeen; i < dynRequests.size(); ++i) {
    const std::string target = RequestTarget(dynRequests[i]);
    if (target != "/robots.txt" && target.find('?') == std::string::npos) {
      EXPECT_NE(RequestHeader(dynRequests[i], "If-Modified-Since"), "") << "asked with its date: " << target;
    }
  }

  const std::string changed = "127.0.0.1/docs/a/page1.html";
  EXPECT_NE(ReadFileText(first.Folder + changed).find("changed"), std::string::npos) << "saved again";
  const auto after = SnapshotTree(first.Folder);
  for (const std::string& change : CompareTrees(saved, after)) {
    const std::string path = change.substr(change.find(' ') + 1);
    // FTP has no conditional request: its file may be written again.
    if (path == changed || path == "127.0.0.1/pub/readme.txt") continue;
    const std::string now = ReadFileText(first.Folder + path);
    ADD_FAILURE() << change << ": an unchanged file was touched by the update"
                  << (now == texts[path] ? " (written again with the same bytes)" : ", now:\n" + now);
  }
  for (const std::string& fault : CheckSavedLinks(Folder.ReadProject("site"), 0)) ADD_FAILURE() << fault;
}

// With every server gone, relink-all writes the links of the saved pages
// again from their address markers after the form for files that were not
// retrieved changed from the message to the address.
TEST_F(MirrorE2e, RelinkAllWithoutServers) {
  ASSERT_NO_FATAL_FAILURE(FirstRun());
  const std::string missing = At(Site->Base(), "missing.html");
  const std::string index = Folder.ProjectFolder("site") + "127.0.0.1/index.html";
  EXPECT_NE(ReadFileText(index).find("javascript:if(confirm("), std::string::npos)
      << "a message for the missing page first";
  const std::string guesses = ReadFileText(Site->Html() + "/js/guess.js");
  Site.reset();  // no server answers from here on
  Folder.ChangeProperties("site", {{"UnretrievedLinks", "1"}});

  CRunResult r = Folder.Run({"-l", Folder.Project("site")});
  ASSERT_TRUE(r.Completed()) << r.Describe();

  const std::string text = ReadFileText(index);
  EXPECT_NE(text.find("href=\"" + missing + "\""), std::string::npos) << "the address of the missing page:\n"
                                                                      << text;
  EXPECT_EQ(text.find("javascript:if(confirm("), std::string::npos) << text;
  EXPECT_EQ(ReadFileText(Folder.ProjectFolder("site") + "127.0.0.1/js/guess.js"), guesses)
      << "a script's guesses that are no files stay as served";
  CProjectProperties properties;
  const CProjectContents project = Folder.ReadProject("site", &properties);
  EXPECT_EQ(properties.UnretrievedLinks, 1);
  for (const std::string& fault : CheckSavedLinks(project, 1)) ADD_FAILURE() << fault;
}

// Through tinyproxy: the requests go to the proxy, robots.txt does not.
TEST_F(MirrorE2e, ThroughTheProxy) {
  CTinyproxy proxy;
  std::string error;
  ASSERT_TRUE(proxy.Start("", error)) << error;
  Folder.InUserDirs([&] {
    CProxyOptions options;
    options.Use = 1;
    options.Server = "127.0.0.1";
    options.Port = proxy.Port();
    WriteProxySettings(options);
  });
  CProjectPlan plan = SiteSpec();
  plan.Starts[0].Url = At(Site->Base(), "docs/a/page1.html");
  plan.Starts[0].Mode = 0;  // the pages under /docs/a/ and their images
  Folder.WriteProject("site", plan);
  Site->Dyn.Release("hold");
  CRunResult r = Folder.Run({"-r", "-e", Folder.Project("site")});
  ASSERT_TRUE(r.Completed()) << r.Describe();

  const CProjectContents project = Folder.ReadProject("site");
  auto byUrl = EntriesByUrl(project);
  for (const char* path :
       {"docs/a/page1.html", "docs/a/b/page2.html", "docs/a/b/c/page3.html", "img/logo.gif"}) {
    EXPECT_EQ(byUrl[At(Site->Base(), path)].Status, 200) << path;
    EXPECT_NE(byUrl[At(Site->Base(), path)].LocalPath, "") << path;
  }
  const std::string log = ReadFileText(proxy.LogFile());
  EXPECT_NE(log.find("GET " + At(Site->Base(), "docs/a/b/c/page3.html")), std::string::npos)
      << "the proxy carried the requests:\n"
      << log;
  EXPECT_EQ(log.find("robots.txt"), std::string::npos) << "robots.txt is never asked through a proxy";
}

// A run killed (SIGKILL) while it saves the project leaves a file that
// opens, as it was before or after the save, and a run that goes on from it.
TEST_F(MirrorE2e, KilledWhileSavingTheProjectStillOpensAndContinues) {
  struct Case {
    const char* name;
    uint32_t event;  // what in the project's folder sets the kill off
  } cases[] = {
      {"while the new copy is being written", IN_CREATE},
      {"right after it took the project's place", IN_MOVED_TO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRunFolder folder;
    CProjectPlan plan = SiteSpec();
    plan.Properties.push_back({"AutoSave", "1"});
    plan.Properties.push_back({"AutoSaveInterval", "1"});
    folder.WriteProject("site", plan);

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.WorkDir().c_str(), c.event), 0);
    CServerProcess program;
    std::string error;
    ASSERT_TRUE(folder.Start(program, {"-r", "-e", folder.Project("site")}, error)) << error;
    // The held page keeps the run going until an auto-save comes. The
    // project is written when the run starts too; only a save after the
    // run is under way (the held page asked) is an auto-save.
    auto heldAsked = [&] {
      for (const std::string& request : Site->Dyn.Requests())
        if (RequestTarget(request) == "/slow/hold.html") return true;
      return false;
    };
    while (!heldAsked()) {
      ASSERT_TRUE(program.IsRunning()) << "the run ended before it asked for the held page";
      ::usleep(10000);
    }
    char drained[4096];
    for (pollfd p{watch, POLLIN, 0}; ::poll(&p, 1, 0) > 0;)
      if (::read(watch, drained, sizeof drained) <= 0) break;
    bool killed = false;
    char events[4096];
    while (!killed) {
      pollfd p{watch, POLLIN, 0};
      ASSERT_GT(::poll(&p, 1, 60000), 0) << "no auto-save within a minute";
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = e->len ? e->name : "";
        if ((c.event == IN_CREATE && name.rfind(".~", 0) == 0) ||
            (c.event == IN_MOVED_TO && name == "site.ncx"))
          killed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    program.Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(program.WaitExit(std::chrono::seconds(20), status));
    ::close(watch);

    const CProjectContents killedState = folder.ReadProject("site");
    ASSERT_FALSE(killedState.Entries.empty());
    EXPECT_EQ(killedState.Starts.size(), 1u);

    Site->Dyn.Release("hold");
    CRunResult r = folder.Run({"-r", "-e", folder.Project("site")});
    EXPECT_TRUE(r.Completed()) << r.Describe();
    auto byUrl = EntriesByUrl(folder.ReadProject("site"));
    EXPECT_EQ(byUrl[At(Site->DynBase(), "slow/hold.html")].Status, 200)
        << "the held page came in the second run";
    EXPECT_EQ(byUrl[At(Site->Base(), "docs/a/b/c/page3.html")].Status, 200);
    // The next case holds again.
    Site = std::make_unique<CMirrorSite>();
    ASSERT_TRUE(Site->Start()) << Site->Error;
  }
}
