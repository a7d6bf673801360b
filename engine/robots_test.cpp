/*
 * Tests the robots code in two layers. The parser, the path test and the request are checked
 * alone, on bodies and texts written out here. The later tests run them against a database with
 * two hosts and a manager whose Started list shows which jobs were asked for, so nothing has to be
 * fetched. Entry and host numbers in those tests follow from the order in which the fixture adds
 * its addresses.
 */
#include "engine/robots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/function_target.h"
#include "tests/support/listing_fetch_manager.h"

namespace {

// The length is passed on, so a NUL left in the text would show up as a difference instead of
// cutting the comparison short. An empty string is never asked for a pointer to its first byte.
std::string Text(const CByteString& s) { return std::string(s.IsEmpty() ? "" : s.PtrAt(0), s.GetSize()); }

// Runs the parser on a copy, since it overwrites what it is given, and returns the result in a
// form that can be compared.
std::string Parsed(const std::string& body) {
  CByteString text(body.data(), static_cast<int>(body.size()));
  ParseRobotsTxt(text);
  return Text(text);
}

// The octal escape stops at the D, so exactly one NUL stands between the two rules. Code that
// takes the length from the first NUL would lose "/b", which is why the case below passes sizeof
// less the final terminator.
constexpr char kWithNul[] = "User-agent: *\nDisallow: /a\0Disallow: /b\n";

// One body with the text it must give and paths on both sides of the result. The body is a
// std::string because one case holds a NUL; the expected text is a plain C string, so no case can
// expect a NUL in the output.
struct RobotsCase {
  const char* what;
  std::string body;
  const char* exclusions;
  std::vector<const char*> excluded;
  std::vector<const char*> allowed;
};

// The test library finds this overload by argument type and prints the case's description in place
// of the raw bytes of the struct.
void PrintTo(const RobotsCase& c, std::ostream* os) { *os << c.what; }

class RobotsParse : public ::testing::TestWithParam<RobotsCase> {};

// Checks the stored text as well as its effect. The text alone would not show how a prefix
// matches, and the paths alone would not show stray empty lines, which exclude nothing.
TEST_P(RobotsParse, Exclusions) {
  const RobotsCase& c = GetParam();
  // The explicit length lets a body with a NUL inside reach the parser whole.
  CByteString text(c.body.data(), static_cast<int>(c.body.size()));
  ParseRobotsTxt(text);
  EXPECT_EQ(Text(text), c.exclusions);
  for (const char* path : c.excluded) EXPECT_TRUE(IsPathRobotsExcluded(&text, path)) << path;
  for (const char* path : c.allowed) EXPECT_FALSE(IsPathRobotsExcluded(&text, path)) << path;
}

// In the group case the first run applies from its first line and stays so through "otherbot"; the
// second run starts as not applying and is switched on by '*'. So both "/a" and "/b" are kept. In
// the control byte case the literal is split after \x01, because a hex escape would otherwise
// swallow the letters "ab" that follow. In that case "/t" stays allowed, since it is shorter than
// the prefix "/tab".
INSTANTIATE_TEST_SUITE_P(
    Cases, RobotsParse,
    ::testing::Values(
        RobotsCase{"values with and without a blank after the colon",
                   "User-agent: *\nDisallow: /cgi-bin/\nDisallow:/private\n",
                   "/cgi-bin/\n/private\n",
                   {"/cgi-bin/x.html", "/private.html", "/private/a/b"},
                   {"/cgi.html", "/", "/index.htm"}},
        RobotsCase{"consecutive User-agent lines form one group",
                   "User-agent: *\nUser-agent: otherbot\nDisallow: /a\n"
                   "User-agent: otherbot\nUser-agent: *\nDisallow: /b\n",
                   "/a\n/b\n",
                   {"/a.html", "/b/"},
                   {"/c"}},
        RobotsCase{"a rule line ends the group",
                   "User-agent: *\nDisallow: /a\nUser-agent: otherbot\nDisallow: /b\n",
                   "/a\n",
                   {"/a"},
                   {"/b"}},
        RobotsCase{"Allow and other fields end the group too, and are ignored",
                   "User-agent: *\nAllow: /\nCrawl-delay: 5\nUser-agent: otherbot\nDisallow: /o\n",
                   "",
                   {},
                   {"/o"}},
        RobotsCase{"comments and blank lines do not end a run of User-agent lines",
                   "User-agent: otherbot\n# for us too\n\n   \nUser-agent: *\nDisallow: /c\n",
                   "/c\n",
                   {"/c"},
                   {}},
        RobotsCase{"the program's token in capitals with a version; another browser's group",
                   "User-agent: NETCRANE/1.70\nDisallow: /n\nUser-agent: Mozilla\nDisallow: /m\n",
                   "/n\n",
                   {"/n/x"},
                   {"/m/x"}},
        RobotsCase{"an empty value excludes nothing; a comment is cut and the rest trimmed",
                   "User-agent: *\nDisallow:\nDisallow:   /x   # not here\n",
                   "\n/x\n",
                   {"/x"},
                   {"/", "/y"}},
        RobotsCase{"CR LF, CR alone and LF alone end lines",
                   "User-agent: *\r\nDisallow: /a\rDisallow: /b\nDisallow: /c",
                   "/a\n/b\n/c\n",
                   {"/a", "/b", "/c"},
                   {"/d"}},
        RobotsCase{"a UTF-8 byte-order mark does not hide the first line",
                   "\xEF\xBB\xBFUser-agent: *\nDisallow: /bom\n",
                   "/bom\n",
                   {"/bom"},
                   {}},
        RobotsCase{"field names in any case, and the blank form of User-agent",
                   "USER AGENT: *\nDISALLOW: /u\nuser-AGENT: netcrane\ndisallow: /v\n",
                   "/u\n/v\n",
                   {"/u", "/v"},
                   {}},
        RobotsCase{"control bytes and tabs leave the value",
                   std::string("User-agent: *\nDisallow:\t/t\x01"
                               "ab\t \n"),
                   "/tab\n",
                   {"/tab"},
                   {"/t"}},
        RobotsCase{"a Disallow line before any group, an error page",
                   "Disallow: /x\n<html><body>Disallow: /y</body></html>\n",
                   "",
                   {},
                   {"/x", "/y"}},
        RobotsCase{"paths compare exactly",
                   "User-agent: *\nDisallow: /Private\n",
                   "/Private\n",
                   {"/Private/x"},
                   {"/private/", "/PRIVATE/"}},
        RobotsCase{"a NUL in the body ends a line",
                   std::string(kWithNul, sizeof kWithNul - 1),
                   "/a\n/b\n",
                   {"/a", "/b"},
                   {}}));

// Long comment lines serve as padding, since the parser skips them and only the rules around them
// show in the result.
TEST(RobotsParse, ReadsOnlyTheFirst500KiBInWholeLines) {
  const std::string head = "User-agent: *\nDisallow: /a\n";
  const std::string straddling = "Disallow: /straddle\n";
  // The straddling line starts 13 bytes before the limit: a cut at the
  // limit itself would leave "Disallow: /st", excluding far too much.
  std::string body = head + "#";
  // The limit is 512000 bytes and the body so far has 28, so 511958 letters and a line end bring
  // it to 511987, which is 13 short of the limit.
  body += std::string(kRobotsBodyLimit - 13 - body.size() - 1, 'x') + "\n";
  ASSERT_EQ(body.size(), kRobotsBodyLimit - 13);
  body += straddling + "Disallow: /late\n";
  // The parser backs up from 512000 to 511987, so the straddling rule goes as a whole and "/late"
  // behind it is never seen.
  EXPECT_EQ(Parsed(body), "/a\n");

  // A body of exactly the limit is read whole, its last line without a line end too.
  std::string exact = head + "#";
  const std::string last = "Disallow: /end";
  // Here 28 bytes, 511957 letters, a line end and the 14 of the last rule make exactly 512000. One
  // byte more would make the parser look for an earlier line end and drop "/end". The same body
  // behind a 3-byte mark has 512003 bytes and must still be read to its end.
  exact += std::string(kRobotsBodyLimit - exact.size() - 1 - last.size(), 'x') + "\n" + last;
  ASSERT_EQ(exact.size(), kRobotsBodyLimit);
  EXPECT_EQ(Parsed(exact), "/a\n/end\n");
  // The byte-order mark does not count.
  EXPECT_EQ(Parsed("\xEF\xBB\xBF" + exact), "/a\n/end\n");

  // One line longer than the limit: nothing is read.
  EXPECT_EQ(Parsed("User-agent: *" + std::string(kRobotsBodyLimit, ' ') + "\nDisallow: /x\n"), "");
}

TEST(RobotsExcluded, ExclusionText) {
  // The empty line in the middle would exclude every path if it were compared, and the CR LF at
  // the end would keep "/private" from matching if the CR stayed part of the line.
  const CByteString text("/cgi-bin/\n\n/private\r\n");
  const CByteString empty;
  const CByteString blankLines("\n\n");
  struct {
    const CByteString* robots;
    const char* path;
    BOOL excluded;
  } cases[] = {
      {&text, "/cgi-bin/a", TRUE}, {&text, "/private", TRUE},  {&text, "/cgi-bin", FALSE},
      {&text, "/", FALSE},         {&text, "", FALSE},         {&empty, "/x", FALSE},
      {nullptr, "/x", FALSE},      {&blankLines, "/x", FALSE}, {&text, nullptr, FALSE},
  };
  // The path is replaced in the message when null, because streaming a null character pointer is
  // undefined.
  for (const auto& c : cases)
    EXPECT_EQ(IsPathRobotsExcluded(c.robots, c.path), c.excluded) << (c.path ? c.path : "(null)");
}

// Sends requests through the manager and inspects the resulting jobs, so a field that is lost or
// filled in on the way shows as well.
TEST(RobotsRequest, CarriesOnlyWhatTheServerNeeds) {
  CMessageLoop loop;
  CFunctionTarget frame(loop);
  CListingFetchManager manager;
  // The first address must show its port and the second must not, as 443 is the default for https.
  struct {
    BYTE scheme;
    WORD port;
    const char* host;
    const char* url;
  } cases[] = {
      {UrlScheme::Http, 8080, "www.example.com", "http://www.example.com:8080/robots.txt"},
      {UrlScheme::Https, 443, "secure.example.com", "https://secure.example.com/robots.txt"},
  };
  for (const auto& c : cases) {
    // A failed request has to end the test here, because the next line takes the last element of a
    // list that could be empty.
    ASSERT_TRUE(manager.GetFile(MakeRobotsRequest(c.scheme, c.port, c.host, 0x0100007F, frame.GetHandle())));
    const CFetchJob& job = *manager.Started.back();
    EXPECT_EQ(Text(job.Url.GetUrl()), c.url);
    EXPECT_EQ(job.Url.Scheme, c.scheme);
    EXPECT_EQ(job.Url.Port, c.port);
    EXPECT_EQ(Text(job.Url.Path), "/");
    EXPECT_EQ(Text(job.Url.File), "robots.txt");
    EXPECT_EQ(job.ServerAddress, 0x0100007Fu);
    EXPECT_TRUE(job.NotifyWindow == frame.GetHandle());
    EXPECT_EQ(job.Slot, 11);
    EXPECT_EQ(job.RequestId, -1);
    // From here on the fields must still have their empty defaults. A request that starts to send
    // one of them fails here.
    EXPECT_EQ(Text(job.Referer), "");
    EXPECT_EQ(Text(job.UserAgent), "");
    EXPECT_EQ(job.IfModifiedSince.GetTime(), 0);
    EXPECT_EQ(job.NotBefore.GetTime(), 0);
    EXPECT_EQ(job.NotAfter.GetTime(), 0);
    EXPECT_EQ(job.MinSize, 0u);
    EXPECT_EQ(job.MaxSize, 0u);
    EXPECT_EQ(Text(job.Account), "");
    EXPECT_EQ(Text(job.Password), "");
    EXPECT_FALSE(job.Post);
    EXPECT_EQ(Text(job.FormData), "");
    EXPECT_EQ(Text(job.ExtraHeaders), "");
    EXPECT_FALSE(job.OnlyPages);
    EXPECT_EQ(Text(job.SpillFolder), "");
    EXPECT_EQ(job.SpillThreshold, 0u);
  }
  // Robots jobs do not count as load.
  EXPECT_EQ(manager.GetLoad(TRUE), 0);
}

}  // namespace

namespace {

// A database with two servers, one entry on each: entry 0 on
// www.example.com:8080 (host 0), entry 1 on other.example.com (host 1).
struct CRobotsFixture {
  CUrlDatabase Database;
  CProjectProperties Properties;
  CMessageLoop Loop;
  // Built from the loop, so it must stay declared after it: members are constructed in the order
  // of their declaration.
  CFunctionTarget Frame{Loop};
  CListingFetchManager Manager;

  // The order of the two additions fixes the numbers the tests use: the first address becomes
  // entry 0 on host 0, the second entry 1 on host 1.
  CRobotsFixture() {
    BOOL added = FALSE;
    Add("http://www.example.com:8080/dir/page.html", added);
    Add("https://other.example.com/a.html", added);
    Properties.ObeyRobots = 1;
  }
  // A separate void function because the fatal assertion contains a return statement and cannot
  // stand in a constructor.
  void Add(const char* url, BOOL& added) {
    ASSERT_GE(Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Link, -1, added), 0) << url;
  }
  // The job of an entry as the worker leaves it after connecting: the
  // peer's address stored, and the peer's port in the address.
  std::unique_ptr<CFetchJob> PeerJob(LONG entry, const char* url, DWORD address) {
    CFetchRequest r;
    r.Url = CUrlParts(url, g_DefaultUrl);
    r.RequestId = entry;
    r.NotifyWindow = Frame.GetHandle();
    // The job gets a plain pointer to the fixture's manager, so the tests create it after the
    // fixture and it is destroyed first.
    auto job = std::make_unique<CFetchJob>(&Manager, r);
    job->ServerAddress = address;
    // Differs from the port of each entry on purpose. If the robots request took the job's port,
    // the first case would ask for port 54321 instead of 8080.
    job->Url.Port = 54321;
    return job;
  }
};

TEST(RobotsPeerAddress, KeepsTheAddressAndAsksForTheRobotsFile) {
  // The ftp case uses entry 0, which was added as http: the job's scheme decides whether a robots
  // file is asked for, while the address is stored all the same. The last two cases have ids
  // outside the table, so neither happens.
  struct {
    const char* what;
    LONG entry;
    const char* url;
    BYTE obey;
    BOOL stored;            // the address is kept for the entry's host
    const char* robotsUrl;  // null: no request
  } cases[] = {
      {"http entry", 0, "http://www.example.com:8080/dir/page.html", 1, TRUE,
       "http://www.example.com:8080/robots.txt"},
      {"https entry", 1, "https://other.example.com/a.html", 1, TRUE, "https://other.example.com/robots.txt"},
      {"robots not obeyed", 0, "http://www.example.com:8080/dir/page.html", 0, TRUE, nullptr},
      {"not http", 0, "ftp://www.example.com/dir/page.html", 1, TRUE, nullptr},
      {"robots request itself", REQ_ROBOTS_TXT, "http://www.example.com:8080/robots.txt", 1, FALSE, nullptr},
      {"past the table", 2, "http://www.example.com:8080/x", 1, FALSE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case, so that addresses and started jobs of an earlier case cannot
    // satisfy a later one.
    CRobotsFixture f;
    f.Properties.ObeyRobots = c.obey;
    auto job = f.PeerJob(c.entry, c.url, 0x0200007F);
    EXPECT_EQ(RecordPeerAddress(f.Database, f.Properties, *job, f.Manager), c.robotsUrl != nullptr);
    // The refused ids have no host of their own; for them host 0 is looked at and must still have
    // no address.
    const UINT host = c.entry == 1 ? 1 : 0;
    EXPECT_EQ(f.Database.GetServerAddress(host), c.stored ? 0x0200007Fu : 0u);
    if (!c.robotsUrl) {
      EXPECT_TRUE(f.Manager.Started.empty());
      continue;
    }
    // Must be fatal, as the next line reads the first element.
    ASSERT_EQ(f.Manager.Started.size(), 1u);
    const CFetchJob& robots = *f.Manager.Started[0];
    EXPECT_EQ(Text(robots.Url.GetUrl()), c.robotsUrl);
    EXPECT_EQ(robots.ServerAddress, 0x0200007Fu);
    EXPECT_TRUE(robots.NotifyWindow == f.Frame.GetHandle());
    EXPECT_EQ(robots.Slot, kRobotsSlot);
    EXPECT_EQ(robots.RequestId, REQ_ROBOTS_TXT);
    EXPECT_EQ(Text(robots.UserAgent), "");
    EXPECT_EQ(Text(robots.ExtraHeaders), "");
  }
}

// Addresses are indexed by host number. Storing one for host 1 first must also make a slot for
// host 0, holding 0 for an address not yet known.
TEST(RobotsPeerAddress, ServerAddressesGrowWithZeros) {
  CRobotsFixture f;
  auto job = f.PeerJob(1, "https://other.example.com/a.html", 0x0300007F);
  RecordPeerAddress(f.Database, f.Properties, *job, f.Manager);
  ASSERT_EQ(f.Database.ServerAddresses.GetSize(), 2u);
  EXPECT_EQ(f.Database.ServerAddresses[0], 0u);
  EXPECT_EQ(f.Database.ServerAddresses[1], 0x0300007Fu);
}

class RobotsReply : public ::testing::Test {
 protected:
  // The switch is global and would leak into other tests. Resetting it here also covers a test
  // that ends early at a fatal assertion.
  void TearDown() override { g_AcceptErrorPages = FALSE; }
  // Builds the job from a real robots request, so the host that the reply is looked up by is set
  // the same way as in a run.
  std::unique_ptr<CFetchJob> Reply(const char* host, WORD status, const char* body) {
    CFetchRequest r = MakeRobotsRequest(UrlScheme::Http, 80, host, 0, CNotifyWindow());
    auto job = std::make_unique<CFetchJob>(&f.Manager, r);
    job->Status = status;
    job->Body = body;
    return job;
  }
  // Null for a host without exclusions. The tests ask again after each reply and do not hold on to
  // an earlier pointer.
  const CByteString* Exclusions(UINT host) { return f.Database.GetRobotsText(host); }
  CRobotsFixture f;
};

// The steps share one database and build on each other: each expectation about a reply that
// changes nothing needs the text left by the one before.
TEST_F(RobotsReply, StorableRepliesSetTheHostsExclusions) {
  auto first = Reply("other.example.com", 200, "User-agent: *\nDisallow: /private/\n");
  EXPECT_TRUE(StoreRobotsReply(f.Database, *first));
  ASSERT_NE(Exclusions(1), nullptr);
  EXPECT_EQ(Text(*Exclusions(1)), "/private/\n");
  // The text went to the host of the reply only.
  EXPECT_EQ(Exclusions(0), nullptr);
  EXPECT_TRUE(first->Body.IsEmpty()) << "the body is not kept";
  EXPECT_TRUE(IsPathRobotsExcluded(Exclusions(1), "/private/a.html"));

  // A later reply replaces the text.
  auto second = Reply("other.example.com", 200, "User-agent: *\nDisallow: /other/\n");
  EXPECT_TRUE(StoreRobotsReply(f.Database, *second));
  EXPECT_EQ(Text(*Exclusions(1)), "/other/\n");

  // A failure leaves what is there; an error page without Disallow lines
  // excludes nothing when error pages are accepted.
  auto missing = Reply("other.example.com", 404, "User-agent: *\nDisallow: /\n");
  // This body would exclude the whole server if it were parsed, so the unchanged text proves that
  // the status was checked first. TRUE says only that the host is known.
  EXPECT_TRUE(StoreRobotsReply(f.Database, *missing));
  EXPECT_EQ(Text(*Exclusions(1)), "/other/\n");
  auto failed = Reply("other.example.com", FetchStatus::ConnectFailed, "");
  EXPECT_TRUE(StoreRobotsReply(f.Database, *failed));
  EXPECT_EQ(Text(*Exclusions(1)), "/other/\n");
  // From here a 404 counts as storable, so the next reply goes through the parser.
  g_AcceptErrorPages = TRUE;
  auto page = Reply("other.example.com", 404, "<html><body>Not Found</body></html>");
  EXPECT_TRUE(StoreRobotsReply(f.Database, *page));
  // The page holds no rules, so its parsed text is empty. Storing it clears the old "/other/", and
  // the host reads as having no exclusions.
  EXPECT_EQ(Exclusions(1), nullptr);
}

// The status is good and the body holds a rule, so only the unknown host can be the reason for the
// refusal. No text may be added for it.
TEST_F(RobotsReply, UnknownHostIsRefused) {
  auto job = Reply("unknown.example.com", 200, "User-agent: *\nDisallow: /\n");
  EXPECT_FALSE(StoreRobotsReply(f.Database, *job));
  EXPECT_TRUE(f.Database.RobotsTexts.IsEmpty());
}

}  // namespace
