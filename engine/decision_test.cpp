#include "engine/decision.h"

#include <gtest/gtest.h>

#include "engine/docfixture_test.h"
#include "model/wildcard.h"

namespace {

class Decision : public DocFixture {};

// The boundary of every mode, by the scheme of the linking page, for
// targets on the starting server (under its path or not), in its domain,
// or elsewhere, found on the starting page itself or beyond a page that
// crossed the boundary. Depth 5 and external depth 1 throughout.
struct MatrixRow {
  const char* start;
  const char* crossing;  // the page the target is found on, a child of the start; null: the start itself
  const char* target;
  WORD reasons[10];  // by mode 0..9
};

TEST_F(Decision, BoundaryMatrix) {
  const MatrixRow rows[] = {
      // http, found on the starting page
      {"http://www.a.com/d/", nullptr, "http://www.a.com/d/e/x.htm", {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/", nullptr, "http://www.a.com/z/x.htm", {709, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/", nullptr, "http://img.a.com/d/x.htm", {709, 709, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/", nullptr, "http://www.c.org/x.htm", {709, 709, 0, 0, 0, 709, 0, 0, 709, 799}},
      {"https://www.a.com/d/", nullptr, "http://www.a.com/z/x.htm", {709, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      // http, found beyond a page on another server (the crossing)
      {"http://www.a.com/d/",
       "http://www.b.com/x/p.htm",
       "http://www.b.com/x/y/x.htm",
       {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/",
       "http://www.b.com/x/p.htm",
       "http://www.b.com/z/x.htm",
       {709, 0, 710, 0, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/",
       "http://www.b.com/x/p.htm",
       "http://img.b.com/x/x.htm",
       {709, 709, 710, 714, 0, 0, 0, 0, 709, 799}},
      {"http://www.a.com/d/",
       "http://www.b.com/x/p.htm",
       "http://www.c.org/x.htm",
       {709, 709, 710, 714, 0, 709, 710, 714, 709, 799}},
      // ftp
      {"ftp://ftp.a.com/d/", nullptr, "ftp://ftp.a.com/d/y.txt", {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"ftp://ftp.a.com/d/", nullptr, "ftp://ftp.a.com/d/e/x.txt", {709, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"ftp://ftp.a.com/d/", nullptr, "ftp://ftp.a.com/z/x.txt", {709, 709, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"ftp://ftp.a.com/d/",
       nullptr,
       "ftp://img.a.com/d/x.txt",
       {709, 709, 710, 710, 710, 0, 0, 710, 709, 799}},
      {"ftp://ftp.a.com/d/",
       nullptr,
       "ftp://ftp.c.org/x.txt",
       {709, 709, 710, 710, 710, 709, 710, 710, 709, 799}},
      // local drives
      {"c:/d/", nullptr, "c:/d/y.htm", {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"c:/d/", nullptr, "c:/d/e/x.htm", {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"c:/d/", nullptr, "c:/D/E/x.htm", {0, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"c:/d/", nullptr, "c:/z/x.htm", {709, 0, 0, 0, 0, 0, 0, 0, 709, 799}},
      {"c:/d/", nullptr, "e:/d/x.htm", {709, 709, 0, 0, 0, 0, 0, 0, 709, 799}},
      // a page of a scheme that is not retrieved
      {"gopher://g.a.com/d/",
       nullptr,
       "http://g.a.com/d/x.htm",
       {799, 799, 799, 799, 799, 799, 799, 799, 799, 799}},
      // a local file linked from a server's page is never read
      {"http://www.a.com/d/", nullptr, "c:/d/x.htm", {709, 709, 709, 709, 709, 709, 709, 709, 709, 709}},
      {"http://www.a.com/d/", nullptr, "c:/etc/passwd", {709, 709, 709, 709, 709, 709, 709, 709, 709, 709}},
      {"c:/d/", "http://www.b.com/x/p.htm", "c:/d/x.htm", {709, 709, 709, 709, 709, 709, 709, 709, 709, 709}},
  };
  for (const MatrixRow& row : rows) {
    for (BYTE mode = 0; mode < 10; ++mode) {
      Clear();
      int root = AddStart(row.start, mode, 5, 1);
      At(root).Status = 200;
      At(root).MimeNo = 1;
      int page = row.crossing ? AddPage(row.crossing, root) : root;
      int target = Add(row.target, LinkKind::Link, page);
      EXPECT_EQ(Judge(target), row.reasons[mode]) << "mode " << int(mode) << ": " << row.target << " on "
                                                  << (row.crossing ? row.crossing : row.start);
    }
  }
}

TEST_F(Decision, LocalFilesEmbeddedInServerPagesAreRefusedBeforeAnyKindRule) {
  int root = AddStart("http://www.a.com/", 4, 5, 1);
  At(root).Status = 200;
  At(root).MimeNo = 1;
  for (LinkKind kind : {LinkKind::Image, LinkKind::ScriptSrc, LinkKind::LinkHref, LinkKind::JavaClass,
                        LinkKind::Background, LinkKind::ObjectData, LinkKind::Archive}) {
    int target = Add("c:/secret/key.gif", kind, root);
    At(target).LinkKind = kind;
    EXPECT_EQ(Judge(target), Reason::OutsideBoundary) << int(kind);
  }
}

TEST_F(Decision, ModeZeroOnTheServersRootPathIsTheWholeServer) {
  int root = AddStart("http://h/", 0);
  At(root).Status = 200;
  int any = Add("http://h/deep/down/x.htm", LinkKind::Link, root);
  EXPECT_EQ(Judge(any), 0);
  int other = Add("http://elsewhere/x.htm", LinkKind::Link, root);
  EXPECT_EQ(Judge(other), Reason::OutsideBoundary);
}

TEST_F(Decision, ExternalDepthCountsLinksBeyondTheCrossing) {
  int root = AddStart("http://a.com/", 3, 5, 1);
  At(root).Status = 200;
  int outside = Add("http://b.com/p.htm", LinkKind::Link, root);
  EXPECT_EQ(Judge(outside), 0);  // the first page beyond the boundary
  At(outside).Status = 200;
  At(outside).MimeNo = 1;
  int third = Add("http://c.com/q.htm", LinkKind::Link, outside);
  int next = AddPage("http://b.com/next.htm", outside);
  int twoBeyond = Add("http://b.com/two.htm", LinkKind::Link, next);
  EXPECT_EQ(Judge(third), Reason::BeyondExternalServer);
  EXPECT_EQ(Judge(twoBeyond), Reason::TooFarOutside);
  EXPECT_EQ(At(twoBeyond).GetLinkDepth(), 2);
}

TEST_F(Decision, DepthCountsLinksButNotFramesRedirectsOrScripts) {
  int root = AddStart("http://h/", 1, 2);
  At(root).Status = 200;
  int one = AddPage("http://h/1.htm", root);
  int frame = AddPage("http://h/f.htm", one, LinkKind::Frame);
  int two = Add("http://h/2.htm", LinkKind::Link, frame);
  EXPECT_EQ(At(two).GetLinkDepth(), 2);
  EXPECT_EQ(Judge(two), 0);
  int three = Add("http://h/3.htm", LinkKind::Link, AddPage("http://h/2b.htm", one));
  EXPECT_EQ(At(three).GetLinkDepth(), 3);
  EXPECT_EQ(Judge(three), Reason::TooDeep);
  int moved = AddPage("http://h/moved.htm", one);
  At(moved).Status = 301;
  int after = Add("http://h/after.htm", LinkKind::Link, moved);
  EXPECT_EQ(At(after).GetLinkDepth(), 2);  // the link to the redirect counts, the redirect itself not
  EXPECT_EQ(At(after).GetRootDepth(), 2);
  int script = Add("http://h/s.js", LinkKind::ScriptSrc, one);
  At(script).Status = 200;
  int fromScript = Add("http://h/fs.htm", LinkKind::Link, script);
  EXPECT_EQ(At(fromScript).GetLinkDepth(), 2);
  EXPECT_EQ(At(fromScript).GetRootDepth(), 3);
}

// Which rule wins where several apply: the first in the decision's order.
struct OrderCase {
  const char* name;
  WORD expected;
};

TEST_F(Decision, RuleOrderConflicts) {
  auto fresh = [&](BYTE mode = 1) {
    Clear();
    doc.ExcludedNamePatterns.RemoveAll();
    doc.ExcludedAddressPatterns.RemoveAll();
    doc.Properties.SetDefaults();
    doc.Properties.LastRunTime = CTimeStamp(1000000);
    int root = AddStart("http://h/", mode);
    At(root).Status = 200;
    At(root).MimeNo = 1;
    return root;
  };

  // A starting address is judged by its status alone, apart from the code
  // base and excluded-name rules; address exclusions do not touch it.
  int root = fresh();
  At(root).Status = 0;
  CompileExcludedAddresses(doc.ExcludedAddressPatterns, "http://h/*");
  EXPECT_EQ(Judge(root), 0);
  CompileExcludedNames(doc.ExcludedNamePatterns, "index.htm");
  int named = AddStart("http://h2/index.htm");
  EXPECT_EQ(Judge(named), Reason::ExcludedName);
  At(named).LinkKind = LinkKind::CodeBase;
  EXPECT_EQ(Judge(named), Reason::CodeBase);

  // An excluded name comes before the status an entry has; the status
  // before everything else.
  root = fresh();
  int known = Add("http://h/gone.htm", LinkKind::Link, root);
  At(known).Status = 404;
  EXPECT_EQ(Judge(known), 404);
  CompileExcludedNames(doc.ExcludedNamePatterns, "gone.htm");
  EXPECT_EQ(Judge(known), Reason::ExcludedName);
  doc.ExcludedNamePatterns.RemoveAll();
  CompileExcludedAddresses(doc.ExcludedAddressPatterns, "http://h/gone");
  EXPECT_EQ(Judge(known), Reason::ExcludedAddress);

  // Frames: off comes before the boundary.
  root = fresh();
  int frame = Add("http://other/f.htm", LinkKind::Frame, root);
  EXPECT_EQ(Judge(frame), Reason::OutsideBoundary);
  doc.Properties.ExploreFrames = 0;
  EXPECT_EQ(Judge(frame), Reason::FramesOff);

  // Sizes refuse files, never pages.
  root = fresh();
  doc.Properties.SizeLimitKB = 1;
  int image = Add("http://h/big.gif", LinkKind::Image, root);
  At(image).Size = 2048;
  int page = Add("http://h/big.htm", LinkKind::Link, root);
  At(page).Size = 2048;
  EXPECT_EQ(Judge(image), Reason::TooLarge);
  EXPECT_EQ(Judge(page), 0);
  doc.Properties.RetrieveEmbedded = 0;
  EXPECT_EQ(Judge(image), Reason::TooLarge);
  At(image).Size = 0;
  EXPECT_EQ(Judge(image), Reason::EmbeddedOff);

  // robots.txt: a kept 715 while obeying, the server's exclusions for
  // links, never for the parts of a page.
  root = fresh();
  doc.Database.SetRobotsText(At(root).HostNo, "/private\n");
  int hidden = Add("http://h/private/x.htm", LinkKind::Link, root);
  int hiddenImage = Add("http://h/private/x.gif", LinkKind::Image, root);
  EXPECT_EQ(Judge(hidden), Reason::RobotsExcluded);
  EXPECT_EQ(Judge(hiddenImage), 0);
  doc.Properties.ObeyRobots = 0;
  EXPECT_EQ(Judge(hidden), 0);
  At(hidden).Status = Reason::RobotsExcluded;
  EXPECT_EQ(Judge(hidden), 0);
  doc.Properties.ObeyRobots = 1;
  EXPECT_EQ(Judge(hidden), Reason::RobotsExcluded);

  // Keywords: the page without them, and files linked from it unless the
  // caller judges an answered entry.
  root = fresh();
  doc.Properties.SetKeywords("needle");
  int dull = AddPage("http://h/dull.htm", root);
  At(dull).SetFlag(UrlFlag::NoKeywords);
  At(dull).Status = 0;
  EXPECT_EQ(Judge(dull), Reason::NoKeywords);
  At(dull).Status = 200;
  int picture = Add("http://h/p.gif", LinkKind::Image, dull);
  int link = Add("http://h/next.htm", LinkKind::Link, dull);
  EXPECT_EQ(Judge(picture), Reason::LinkedFromNoKeywords);
  EXPECT_EQ(Judge(picture, TRUE), 0);
  EXPECT_EQ(Judge(link), 0);

  // Schemes, kinds and their switches.
  root = fresh();
  int gopher = Add("gopher://h/x", LinkKind::Link, root);
  EXPECT_EQ(Judge(gopher), Reason::UnsupportedScheme);
  int form = Add("http://h/f.cgi", LinkKind::FormGet, root);
  doc.Properties.ExploreForms = 0;
  EXPECT_EQ(Judge(form), Reason::FormsOff);
  int applet = Add("http://other/A.class", LinkKind::JavaClass, root);
  EXPECT_EQ(Judge(applet), 0);
  doc.Properties.RetrieveJava = 0;
  EXPECT_EQ(Judge(applet), Reason::JavaOff);
  int style = Add("http://other/s.css", LinkKind::LinkHref, root);
  EXPECT_EQ(Judge(style), 0);
  int back = Add("http://other/b.gif", LinkKind::Background, root);
  doc.Properties.RetrieveBackgrounds = 0;
  EXPECT_EQ(Judge(back), Reason::BackgroundsOff);
  int map = Add("http://h/m.map", LinkKind::ServerMap, root);
  EXPECT_EQ(Judge(map), Reason::ServerMapsOff);

  // The target of a redirecting starting address is in bounds wherever it is.
  root = fresh(0);
  At(root).Status = 302;
  int moved = Add("http://far.away/x/", LinkKind::Link, root);
  At(root).Target = moved;
  EXPECT_EQ(Judge(moved), 0);
  At(root).Target = -1;
  EXPECT_EQ(Judge(moved), 0);

  // Inclusions take an address in whatever the boundary says.
  root = fresh(8);
  int outside = Add("http://x.org/in/a.htm", LinkKind::Link, root);
  EXPECT_EQ(Judge(outside), Reason::OutsideBoundary);
  Start(0).GetPatternSet()->SetTexts("http://x.org/in/*", "");
  Start(0).GetPatternSet()->Compile();
  EXPECT_EQ(Judge(outside), 0);
}

TEST_F(Decision, NotHtmlPageByTypeSchemeKindAndExtension) {
  int root = AddStart("http://h/");
  struct Row {
    const char* url;
    LinkKind kind;
    WORD mime;
    BOOL notPage;
  } rows[] = {
      {"http://h/x.htm", LinkKind::Link, 1, FALSE},      {"http://h/x.jpg", LinkKind::Link, 1, FALSE},
      {"ftp://h/x.htm", LinkKind::Link, 0, TRUE},        {"http://h/x.htm", LinkKind::Image, 0, TRUE},
      {"http://h/x.htm", LinkKind::Link, 2, TRUE},       {"http://h/x.JPG", LinkKind::Link, 0, TRUE},
      {"http://h/x.zip?a.htm", LinkKind::Link, 0, TRUE}, {"http://h/x.asp", LinkKind::Link, 0, FALSE},
      {"http://h/", LinkKind::Link, 0, FALSE},
  };
  for (const Row& r : rows) {
    Clear();
    root = AddStart("http://h/");
    int e = Add(r.url, r.kind, root);
    At(e).MimeNo = r.mime;
    EXPECT_EQ(At(e).IsNotHtmlPage(), r.notPage) << r.url << " kind " << int(r.kind) << " mime " << r.mime;
  }
}

}  // namespace
