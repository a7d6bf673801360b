// The document's cookie, robots.txt and keyword members: each works on the
// document's own jar, database, properties and patterns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cookies.h"
#include "engine/docfixture_test.h"
#include "engine/keywords.h"
#include "engine/robots.h"
#include "model/zeldoc.h"
#include "tests/support/function_target.h"
#include "tests/support/listing_fetch_manager.h"
#include "tests/support/tempdir.h"

namespace {

// The size is passed along so that a zero byte would not cut the copy short; PtrAt is not called
// on an empty string.
std::string Text(const CByteString& s) { return std::string(s.IsEmpty() ? "" : s.PtrAt(0), s.GetSize()); }

class DocumentFilters : public ::testing::Test {
 protected:
  // Members are destroyed from last to first, so doc goes before the tree and list it points to,
  // and frame before its loop. Keep this order when adding one.
  CScopedUserDirs dirs;
  CHeadlessPageTree tree;
  CHeadlessFileList list;
  CZelDoc doc;
  CMessageLoop loop;
  CFunctionTarget frame{loop};
  CListingFetchManager manager;

  void SetUp() override {
    doc.SetPageTree(&tree);
    doc.SetFileList(&list);
  }
  // The job is built but not started here; each test fills in the headers, status or body of the
  // reply by hand.
  std::unique_ptr<CFetchJob> Job(const char* url, LONG id) {
    CFetchRequest r;
    r.Url = CUrlParts(url, g_DefaultUrl);
    r.RequestId = id;
    r.NotifyWindow = frame.GetHandle();
    return std::make_unique<CFetchJob>(&manager, r);
  }
};

TEST_F(DocumentFilters, CookiesLiveInTheJarUntilTheDocumentIsCleared) {
  doc.Properties.NoCookies = 0;
  auto job = Job("http://www.example.com/shop/cart.html", 0);
  job->HeaderBlock = "HTTP/1.0 200 OK\r\nSet-Cookie: cart=7; Domain=example.com\r\n\r\n";
  EXPECT_EQ(doc.ParseSetCookies(*job), 1);
  // The same header a second time adds nothing: the count is of cookies new to the jar, which
  // stays at one.
  EXPECT_EQ(doc.ParseSetCookies(*job), 0);
  ASSERT_EQ(doc.CookieJar.GetSize(), 1u);
  // Domain=example.com lets another host of that domain have the cookie. The header names no Path,
  // so the request stays in /shop/, the folder the cookie came from.
  const CUrlParts next("http://img.example.com/shop/a.gif", g_DefaultUrl);
  EXPECT_EQ(Text(doc.BuildCookieHeader(next, doc.CookieJar)), "cart=7");
  CCookie foreign = MakeDefaultCookie(job->Url);
  foreign.Name = "x";
  foreign.Domain = "other.com";
  EXPECT_FALSE(doc.StoreCookie(*job, foreign, doc.CookieJar));
  // NoCookies silences the header while the jar keeps its cookie; DeleteContents is what empties
  // it.
  doc.Properties.NoCookies = 1;
  EXPECT_EQ(Text(doc.BuildCookieHeader(next, doc.CookieJar)), "");
  doc.DeleteContents();
  EXPECT_TRUE(doc.CookieJar.IsEmpty());
}

TEST_F(DocumentFilters, PeerAddressAsksTheJobsManagerAndTheReplyExcludes) {
  BOOL added = FALSE;
  ASSERT_EQ(doc.Database.AddUrl(CUrlParts("http://www.example.com:8080/a/b.html", g_DefaultUrl),
                                LinkKind::Link, -1, added),
            0);
  doc.Properties.ObeyRobots = 1;
  auto job = Job("http://www.example.com:8080/a/b.html", 0);
  job->ServerAddress = 0x0100007F;
  doc.OnJobPeerAddress(*job);
  EXPECT_EQ(doc.Database.GetServerAddress(0), 0x0100007Fu);
  ASSERT_EQ(manager.Started.size(), 1u);
  CFetchJob& robots = *manager.Started[0];
  // The port must be carried over, since robots.txt holds for one server and port.
  EXPECT_EQ(Text(robots.Url.GetUrl()), "http://www.example.com:8080/robots.txt");
  EXPECT_EQ(robots.RequestId, REQ_ROBOTS_TXT);

  robots.Status = 200;
  robots.Body = "User-agent: *\nDisallow: /a/\n";
  EXPECT_TRUE(doc.ProcessRobotsReply(robots));
  ASSERT_NE(doc.Database.GetRobotsText(0), nullptr);
  EXPECT_TRUE(IsPathRobotsExcluded(doc.Database.GetRobotsText(0), "/a/b.html"));

  // The argument is rewritten in place: robots.txt text goes in, and the disallowed paths come
  // out, one to a line.
  CByteString body("User-agent: netcrane\nDisallow: /x\n");
  doc.ParseRobotsTxt(body);
  EXPECT_EQ(Text(body), "/x\n");
}

TEST_F(DocumentFilters, KeywordPatternsComeFromTheProperties) {
  EXPECT_FALSE(doc.ContainsKeyword("anything")) << "no patterns, nothing found";
  doc.Properties.SetKeywords("spider; web*");
  doc.Properties.KeywordWholeWords = 1;
  doc.Properties.KeywordCase = 0;
  EXPECT_EQ(doc.CompileKeywordPatterns(), 2);
  EXPECT_EQ(doc.KeywordPatterns.GetSize(), 2u);
  EXPECT_TRUE(doc.ContainsKeyword("Spider on the wall"));
  EXPECT_FALSE(doc.ContainsKeyword("webbing"));
}

class RobotsEntries : public DocFixture {};

TEST_F(RobotsEntries, EntriesOfTheServerUnderADisallowedPath) {
  // Disallowed paths are plain prefixes that respect case and belong to one server: /private
  // covers /private.html and /private/ but not /Private/, /search covers a query, and b.test stays
  // free.
  struct {
    const char* url;
    BOOL excluded;
  } cases[] = {
      {"http://a.test/cgi-bin/x.html", TRUE},
      {"http://a.test/private.html", TRUE},
      {"http://a.test/private/", TRUE},
      {"http://a.test/search?q=1", TRUE},
      {"http://a.test/cgi.html", FALSE},
      {"http://a.test/Private/", FALSE},
      {"http://a.test/", FALSE},
      {"http://b.test/cgi-bin/x.html", FALSE},
  };
  std::vector<int> entries;
  for (const auto& c : cases) entries.push_back(Add(c.url));
  CFetchRequest request = MakeRobotsRequest(UrlScheme::Http, 80, "a.test", 0, CNotifyWindow());
  CFetchJob reply(nullptr, request);
  reply.Status = 200;
  // The second Disallow has no space after its colon and must be read like the others.
  reply.Body = "User-agent: *\nDisallow: /cgi-bin/\nDisallow:/private\nDisallow: /search\n";
  ASSERT_TRUE(doc.ProcessRobotsReply(reply));
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(At(entries[i]).IsRobotsExcluded(), cases[i].excluded) << cases[i].url;

  // A later reply without exclusions frees the server.
  CFetchJob later(nullptr, request);
  later.Status = 200;
  // An empty Disallow permits everything. The new reply has to replace the stored exclusions, not
  // add to them, or the old paths would still be refused.
  later.Body = "User-agent: *\nDisallow:\n";
  ASSERT_TRUE(doc.ProcessRobotsReply(later));
  for (int n : entries) EXPECT_FALSE(At(n).IsRobotsExcluded());
}

}  // namespace
