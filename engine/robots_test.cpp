#include "engine/robots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/fetchmanager.h"
#include "tests/support/function_target.h"

namespace {

std::string Text(const CByteString& s) { return std::string(s.IsEmpty() ? "" : s.PtrAt(0), s.GetSize()); }

std::string Parsed(const std::string& body) {
  CByteString text(body.data(), static_cast<int>(body.size()));
  ParseRobotsTxt(text);
  return Text(text);
}

constexpr char kWithNul[] = "User-agent: *\nDisallow: /a\0Disallow: /b\n";

struct RobotsCase {
  const char* what;
  std::string body;
  const char* exclusions;
  std::vector<const char*> excluded;
  std::vector<const char*> allowed;
};

void PrintTo(const RobotsCase& c, std::ostream* os) { *os << c.what; }

class RobotsParse : public ::testing::TestWithParam<RobotsCase> {};

TEST_P(RobotsParse, Exclusions) {
  const RobotsCase& c = GetParam();
  CByteString text(c.body.data(), static_cast<int>(c.body.size()));
  ParseRobotsTxt(text);
  EXPECT_EQ(Text(text), c.exclusions);
  for (const char* path : c.excluded) EXPECT_TRUE(IsPathRobotsExcluded(&text, path)) << path;
  for (const char* path : c.allowed) EXPECT_FALSE(IsPathRobotsExcluded(&text, path)) << path;
}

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
                   std::string("User-agent: *\nDisallow:\t/t\x01" "ab\t \n"),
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

TEST(RobotsParse, ReadsOnlyTheFirst500KiBInWholeLines) {
  const std::string head = "User-agent: *\nDisallow: /a\n";
  const std::string straddling = "Disallow: /straddle\n";
  // The straddling line starts 13 bytes before the limit: a cut at the
  // limit itself would leave "Disallow: /st", excluding far too much.
  std::string body = head + "#";
  body += std::string(kRobotsBodyLimit - 13 - body.size() - 1, 'x') + "\n";
  ASSERT_EQ(body.size(), kRobotsBodyLimit - 13);
  body += straddling + "Disallow: /late\n";
  EXPECT_EQ(Parsed(body), "/a\n");

  // A body of exactly the limit is read whole, its last line without a line end too.
  std::string exact = head + "#";
  const std::string last = "Disallow: /end";
  exact += std::string(kRobotsBodyLimit - exact.size() - 1 - last.size(), 'x') + "\n" + last;
  ASSERT_EQ(exact.size(), kRobotsBodyLimit);
  EXPECT_EQ(Parsed(exact), "/a\n/end\n");
  // The byte-order mark does not count.
  EXPECT_EQ(Parsed("\xEF\xBB\xBF" + exact), "/a\n/end\n");

  // One line longer than the limit: nothing is read.
  EXPECT_EQ(Parsed("User-agent: *" + std::string(kRobotsBodyLimit, ' ') + "\nDisallow: /x\n"), "");
}

TEST(RobotsExcluded, ExclusionText) {
  const CByteString text("/cgi-bin/\n\n/private\r\n");
  const CByteString empty;
  const CByteString blankLines("\n\n");
  struct {
    const CByteString* robots;
    const char* path;
    BOOL excluded;
  } cases[] = {
      {&text, "/cgi-bin/a", TRUE}, {&text, "/private", TRUE}, {&text, "/cgi-bin", FALSE},
      {&text, "/", FALSE},         {&text, "", FALSE},        {&empty, "/x", FALSE},
      {nullptr, "/x", FALSE},      {&blankLines, "/x", FALSE}, {&text, nullptr, FALSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPathRobotsExcluded(c.robots, c.path), c.excluded) << (c.path ? c.path : "(null)");
}

// A manager that lists each job it is given and starts no thread.
class CRecordingManager : public CFetchManager {
 public:
  std::vector<CFetchJob*> Started;
  ~CRecordingManager() override {
    for (CFetchJob* job : Started) RemoveJob(job);
  }

 protected:
  BOOL StartWorker(CFetchJob* job) override {
    Started.push_back(job);
    return TRUE;
  }
};

TEST(RobotsRequest, CarriesOnlyWhatTheServerNeeds) {
  CMessageLoop loop;
  CFunctionTarget frame(loop);
  CRecordingManager manager;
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
