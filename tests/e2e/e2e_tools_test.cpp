// The tools the end-to-end runs stand on: the project tool (properties by
// name, projects written and read back), the reading of saved pages' links,
// and the scripted server's answers by request, slow sends and second host.
// A fault here would let a broken run pass, so they are tested first.
#include "model/properties.h"
#include "shell/projecttool.h"
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/saved_links.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// Each test feeds a helper inputs with known answers and compares what comes back. The project
// tests go from setting one property in memory to a project written into a run folder, read back,
// changed and read again, so the later checks rest on the earlier writes. The link tests work on
// text alone. The server test uses real sockets through Fetch, which sends one raw request over a
// new connection, gathers bytes until the peer closes, and returns an empty string when connecting
// or sending fails.
std::string Fetch(const char* host, std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, host, &a.sin_addr);
  std::string reply;
  // MSG_NOSIGNAL turns a connection the peer has closed into an error instead of a SIGPIPE that
  // would end the whole test program. A send of only part of the request counts as failed, and the
  // reply stays empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // recv gives 0 once the peer has closed and -1 on an error, and both end the loop, so the
    // server has to close before Fetch returns. A reply that arrives in pieces is joined here.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

}  // namespace

TEST(ProjectTool, PropertiesByName) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
    // Read only in rows with ok set; refused rows carry 0 as a filler.
    long expected;  // the field read back, for numbers
  } cases[] = {
      {"ThreadCount", "7", true, 7},          {"threadcount", "0x0a", true, 10},
      {"RequestDelay", "65535", true, 65535}, {"RequestDelay", "65536", false, 0},   // a WORD
      {"AutoSave", "256", false, 0},                                                 // a byte
      {"AutoSave", "-1", false, 0},           {"ShortNameCounter", "-5", false, 0},  // not settable by name
      {"IdleTimeout", "60s", false, 0},       {"NoSuchField", "1", false, 0},
      {"ThreadCount", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // A new object for each row, so a value set by one row cannot satisfy the next.
    CProjectProperties p;
    std::string error;
    EXPECT_EQ(SetProjectProperty(p, c.name, c.value, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    // Only these two fields are read back. An accepted row for another property would be compared
    // with ThreadCount unless this choice is extended.
    const long got = std::string(c.name) == "RequestDelay" ? static_cast<long>(p.RequestDelay)
                                                           : static_cast<long>(p.ThreadCount);
    EXPECT_EQ(got, c.expected);
  }
  CProjectProperties p;
  std::string error;
  // The line break is part of the value: a list of two addresses has to come back from the field
  // unchanged.
  ASSERT_TRUE(SetProjectProperty(p, "ExcludedAddresses", "http://a/*\r\nhttp://b/*", error)) << error;
  EXPECT_STREQ(FieldText(p.ExcludedAddresses).c_str(), "http://a/*\r\nhttp://b/*");
  EXPECT_FALSE(SetProjectProperty(p, "ExcludedNames", std::string(80, 'x'), error))
      << "longer than its field";
  // Keywords takes 300 characters where ExcludedNames refuses 80, and it is read through its
  // getter rather than as a plain field.
  ASSERT_TRUE(SetProjectProperty(p, "Keywords", std::string(300, 'k'), error));
  EXPECT_EQ(std::string(p.GetKeywords().c_str()), std::string(300, 'k'));
}

TEST(ProjectTool, WrittenProjectReadsBack) {
  CRunFolder folder;
  CProjectPlan plan;
  plan.Properties = {{"ThreadCount", "3"}, {"ReplicateDirectories", "1"}};
  CProjectStart a;
  a.Url = "http://127.0.0.1:8080/start.html";
  a.Mode = 2;
  a.Depth = 7;
  a.ExternalDepth = 1;
  a.Account = "user";
  a.Password = "hidden-word";
  a.Inclusions = "*.example/*";
  CProjectStart b;
  b.Url = "127.0.0.1:8081/";  // no scheme: http
  plan.Starts = {a, b};
  folder.WriteProject("p", plan);
  EXPECT_EQ(ReadFileText(folder.Project("p")).find("hidden-word"), std::string::npos)
      << "no password in the file";

  CProjectProperties properties;
  const CProjectContents read = folder.ReadProject("p", &properties);
  EXPECT_EQ(DWORD{properties.ThreadCount}, 3u);
  EXPECT_EQ(properties.ReplicateDirectories, 1);
  // RequestDelay is not in the plan, so the 1 comes from the defaults and not from the written
  // properties.
  EXPECT_EQ(WORD{properties.RequestDelay}, 1) << "the rest keeps a new project's defaults";
  ASSERT_EQ(read.Starts.size(), 2u);
  EXPECT_EQ(read.Starts[0].Url, a.Url);
  EXPECT_EQ(read.Starts[0].Mode, 2);
  EXPECT_EQ(read.Starts[0].Depth, 7);
  EXPECT_EQ(read.Starts[0].ExternalDepth, 1);
  EXPECT_EQ(read.Starts[0].Account, "user");
  EXPECT_EQ(read.Starts[0].Inclusions, "*.example/*");
  EXPECT_EQ(read.Starts[1].Url, "http://127.0.0.1:8081/");
  // Both starting addresses also appear as entries, and the first has status 0 because nothing has
  // been run yet.
  ASSERT_EQ(read.Entries.size(), 2u);
  EXPECT_EQ(read.Entries[0].Status, 0);
  EXPECT_EQ(read.Folder, folder.ProjectFolder("p"));

  // Works on the project file written above: one property is replaced and the file read again into
  // the same object.
  folder.ChangeProperties("p", {{"UnretrievedLinks", "1"}});
  folder.ReadProject("p", &properties);
  EXPECT_EQ(properties.UnretrievedLinks, 1);
  EXPECT_EQ(DWORD{properties.ThreadCount}, 3u) << "the other properties stay";

  std::string error;
  CProjectPlan twice;
  // The same starting address twice makes the write fail.
  twice.Starts = {b, b};
  EXPECT_FALSE(WriteProject(folder.Project("twice"), twice, error));
  CProjectPlan bad;
  bad.Starts = {CProjectStart()};
  EXPECT_FALSE(WriteProject(folder.Project("bad"), bad, error)) << "an empty address";
}

TEST(SavedLinks, HtmlStyleAndScriptLinksWithTheirMarkers) {
  // Two links here must not be reported: the anchor behind the script's line comment and the image
  // inside the HTML comment. The rest mix double, single and missing quotes, and the upper-case
  // BACKGROUND is expected back in lower case.
  const std::string page =
      "<html><head><link rel=stylesheet href=\"a.css\" ncpabs=\"http://h/a.css\">"
      "<style>body { background: url(bg.gif)/*nca=http://h/bg.gif*/ }</style>"
      "<script>var x = 'p.htm'/*nca=http://h/p.htm*/; // <a href=\"no.htm\"></script></head>"
      "<!-- <img src=\"commented.gif\"> -->"
      "<BODY BACKGROUND='b.gif' ncpabs='http://h/b.gif'><img src=i.gif>"
      "<a href=\"javascript:if(confirm('http://h/x.htm  \\n\\nThis file was not retrieved'))"
      "window.location='http://h/x.htm'\">x</a>"
      "<a href=#top>top</a><div style=\"background:url('s.gif')\"></div></body></html>";
  const std::vector<CSavedLink> links = HtmlLinks(page);
  struct Want {
    const char* attribute;
    const char* value;
    const char* marker;  // null: none
  } want[] = {
      {"href", "a.css", "http://h/a.css"},
      {"url", "bg.gif", "http://h/bg.gif"},
      {"script", "p.htm", "http://h/p.htm"},
      {"background", "b.gif", "http://h/b.gif"},
      {"src", "i.gif", nullptr},
      {"href",
       "javascript:if(confirm('http://h/x.htm  \\n\\nThis file was not "
       "retrieved'))window.location='http://h/x.htm'",
       nullptr},
      {"href", "#top", nullptr},
      {"url", "s.gif", nullptr},
  };
  // Stops the test on a wrong count, since the loop indexes want by position and the checks after
  // it use links[5].
  ASSERT_EQ(links.size(), std::size(want));
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(links[i].Attribute, want[i].attribute);
    EXPECT_EQ(links[i].Value, want[i].value);
    EXPECT_EQ(links[i].HasMarker, want[i].marker != nullptr);
    if (want[i].marker) {
      EXPECT_EQ(links[i].Marker, want[i].marker);
    }
  }
  // Index 5 is the javascript row of the table; adding a link before it in the page moves this
  // index.
  EXPECT_EQ(ClassifyLink(links[5].Value), SavedLinkForm::Message);
  EXPECT_EQ(MessageTarget(links[5].Value), "http://h/x.htm");
  // As the page's writer leaves it: apostrophes as %27, the address's own
  // apostrophe escaped before that.
  const std::string written =
      "javascript:if(confirm(%27http://h/a\\%27b%22.htm  \\n\\nThis file was not retrieved%27))"
      "window.location=%27http://h/a\\%27b%22.htm%27";
  EXPECT_EQ(ClassifyLink(written), SavedLinkForm::Message);
  // Traced through: the \%27 inside the address becomes an apostrophe and %22 a double quote,
  // giving a'b".htm, while the bare %27 marks where the address ends.
  EXPECT_EQ(MessageTarget(written), "http://h/a'b\".htm");

  const std::vector<CSavedLink> style = StyleLinks(
      "@import \"p.css\"/*nca=http://h/p.css*/;\n"
      "@import url(q.css);\nh1 { background: url( \"r.gif\" ) }");
  // Three links in text order: an import with a marker, an import through url() without quotes,
  // and a background whose blanks inside the brackets are not part of the value.
  ASSERT_EQ(style.size(), 3u);
  EXPECT_EQ(style[0].Value, "p.css");
  EXPECT_TRUE(style[0].HasMarker);
  EXPECT_EQ(style[1].Value, "q.css");
  EXPECT_EQ(style[1].Attribute, "import");
  EXPECT_EQ(style[2].Value, "r.gif");
}

TEST(SavedLinks, FormsAndLocalResolution) {
  struct Case {
    const char* value;
    SavedLinkForm form;
  } forms[] = {
      {"a/b.htm", SavedLinkForm::Local},
      {"../x.gif#top", SavedLinkForm::Local},
      {"HTTP://h/x", SavedLinkForm::Absolute},
      {"ftp://h/f.txt", SavedLinkForm::Absolute},
      {"c:/dir/f.htm", SavedLinkForm::Absolute},
      {"file:///tmp/f", SavedLinkForm::Ignored},
      {"#top", SavedLinkForm::Ignored},
      {"mailto:a@b", SavedLinkForm::Ignored},
      {"javascript:void(0)", SavedLinkForm::Ignored},
  };
  // Schemes match in either case, so HTTP: is Absolute. A drive letter path is Absolute too, while
  // a file: address is Ignored.
  for (const Case& c : forms) EXPECT_EQ(ClassifyLink(c.value), c.form) << c.value;

  struct Resolve {
    const char* page;
    const char* link;
    const char* path;  // "" when it leaves the folder
  } resolves[] = {
      {"h/a/p.htm", "../b/f.gif", "h/b/f.gif"},    {"h/a/p.htm", "q.htm#part", "h/a/q.htm"},
      {"h/a/p.htm", "./c/%41.htm", "h/a/c/A.htm"}, {"p.htm", "h/x.htm", "h/x.htm"},
      {"h/p.htm", "../../escape.htm", ""},         {"h/p.htm", "/etc/passwd", ""},
      {"h/p.htm", "%2e%2e/%2e%2e/x", ""},
  };
  // For h/a/p.htm and ../b/f.gif the start is the page's folder h/a, one step up gives h, and the
  // result is h/b/f.gif. Escapes are decoded before climbing is judged, so %2e%2e/%2e%2e/x from
  // folder h leaves the root and gives an empty path, as does a link that begins with a slash.
  for (const Resolve& r : resolves)
    EXPECT_EQ(ResolveLocalLink(r.page, r.link), r.path) << r.page << " + " << r.link;
}

TEST(ScriptedServer, AnswersByRequestSlowlyAndOnASecondHost) {
  CScriptedServer server("127.0.0.2");
  // The callback runs for each request and returns the script to play, so one server can answer
  // /slow and other targets differently.
  server.SetDefault(CServerScript().Answer([](const std::string& request) {
    const std::string target = RequestTarget(request);
    if (target == "/slow")
      return CServerScript().Trickle(HttpReply(200, "text/plain", "abc"), std::chrono::milliseconds(1));
    return CServerScript().Send(HttpReply(200, "text/plain", "you asked for " + target));
  }));
  EXPECT_EQ(server.Url("/x"), "http://127.0.0.2:" + std::to_string(server.Port()) + "/x");
  EXPECT_EQ(Fetch("127.0.0.2", server.Port(), "GET /a HTTP/1.0\r\n\r\n"),
            HttpReply(200, "text/plain", "you asked for /a"));
  // Slow sending must change only the timing: the joined pieces equal the whole reply.
  EXPECT_EQ(Fetch("127.0.0.2", server.Port(), "GET /slow HTTP/1.0\r\n\r\n"),
            HttpReply(200, "text/plain", "abc"));
  // Relies on Fetch giving an empty string when the connection is refused; the port is the same,
  // only the address differs.
  EXPECT_EQ(Fetch("127.0.0.1", server.Port(), "GET /a HTTP/1.0\r\n\r\n"), "") << "not on 127.0.0.1";
  EXPECT_THROW(CScriptedServer("10.0.0.1"), std::runtime_error) << "loopback only";
}
