/*
 * Checks the page scanner from two sides. A table of small pages, with the addresses and kinds
 * expected for them in order, settles what the walk has to report. The tests after it take larger
 * and odder pages and compare the scanner's quick way with its plain way, so those pages need no
 * written-out result. The fixture supplies both views of a scan: Links gives the reports and Scan
 * the text afterwards. A new rule of the walk needs a row in the table, because a mistake shared
 * by both ways passes the comparisons.
 */
#include "scanning/pagescanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "scanning/fakedoc_test.h"

namespace {

using K = LinkKind;

// What the walk reports for a page at http://h/ (nothing is rewritten).
const LinkCase kWalkCases[] = {
    {"plain href", "<a href=x.htm>x</a>", {{"http://h/x.htm", K::Link}}},
    {"attribute after a hyphen", "<a data-href=y>", {{"http://h/y", K::Link}}},
    {"upper-case tags",
     "<A HREF=\"X.HTM\"><IMG SRC='I.GIF'>",
     {{"http://h/X.HTM", K::Link}, {"http://h/I.GIF", K::Image}}},
    {"comment hides links", "<!-- <a href=x.htm> -->", {}},
    {"conditional comment is walked",
     "<!--[if IE]><a href=ie.htm><![endif]-->",
     {{"http://h/ie.htm", K::Link}}},
    {"unterminated comment lasts to the next tag", "<!-- <b><a href=z.htm>", {{"http://h/z.htm", K::Link}}},
    {"cdata is a declaration", "<![CDATA[ x ]]><a href=c.htm>", {{"http://h/c.htm", K::Link}}},
    {"image attributes",
     "<img src=\"a.gif\" lowsrc=b.gif dynsrc=c.avi>",
     {{"http://h/a.gif", K::Image}, {"http://h/b.gif", K::LowSrc}, {"http://h/c.avi", K::DynSrc}}},
    {"lowsrc outside an image", "<p lowsrc=b.gif>", {}},
    {"background", "<body background=bg.gif>", {{"http://h/bg.gif", K::Background}}},
    {"frames",
     "<frame src=f.htm><iframe src=g.htm>",
     {{"http://h/f.htm", K::Frame}, {"http://h/g.htm", K::Frame}}},
    {"input and embed sources",
     "<input type=image src=i.gif><embed src=e.swf>",
     {{"http://h/i.gif", K::Image}, {"http://h/e.swf", K::Image}}},
    {"object data",
     "<object data=d.swf classid=c.cab></object>",
     {{"http://h/d.swf", K::ObjectData}, {"http://h/c.cab", K::ObjectData}}},
    {"style sheet link", "<link rel=stylesheet href=s.css>", {{"http://h/s.css", K::LinkHref}}},
    {"icon link", "<link rel=\"shortcut icon\" href=i.ico>", {{"http://h/i.ico", K::LinkHref}}},
    {"other link elements give nothing", "<link rel=alternate href=x.htm>", {}},
    {"script source and body",
     "<script src=a.js>var s='b.gif';</script>",
     {{"http://h/a.js", K::ScriptSrc}, {"http://h/b.gif", K::Image}}},
    {"script body inside an HTML comment",
     "<script><!--\n img.src = 'a.gif';\n//--></script><a href=b.htm>",
     {{"http://h/a.gif", K::Image}, {"http://h/b.htm", K::Link}}},
    {"script inside a comment",
     "<!-- <script>x='y.gif';</script> --><a href=b.htm>",
     {{"http://h/b.htm", K::Link}}},
    {"tags inside a script body are not walked", "<script>document.write('<a href=z>');</script>", {}},
    {"upper-case script end",
     "<SCRIPT>var v = 'c.gif';</SCRIPT><A HREF=d.htm>",
     {{"http://h/c.gif", K::Image}, {"http://h/d.htm", K::Link}}},
    {"short script body is HTML", "<script src=a.js>s='b'</script>", {{"http://h/a.js", K::ScriptSrc}}},
    {"on-event attribute", "<a onclick=\"window.open('p.htm','w')\">", {{"http://h/p.htm", K::Link}}},
    {"javascript href", "<a href=\"javascript:go('q.htm')\">", {{"http://h/q.htm", K::Link}}},
    {"javascript href unquoted keeps the tag end",
     "<a href=javascript:go('q.htm')><img src=i.gif>",
     {{"http://h/q.htm", K::Link}, {"http://h/i.gif", K::Image}}},
    {"confirm is not scanned", "<a href=\"javascript:if(confirm('x.htm'))\">", {}},
    {"style attribute", "<td style=\"background:url(b.gif)\">", {{"http://h/b.gif", K::StyleUrl}}},
    {"style element",
     "<style>@import \"s.css\"; b{background:url('i.gif')}</style><a href=a.htm>",
     {{"http://h/s.css", K::StyleImport}, {"http://h/i.gif", K::StyleUrl}, {"http://h/a.htm", K::Link}}},
    {"server-side map",
     "<a href=map.cgi><img src=m.gif ismap></a>",
     {{"http://h/map.cgi", K::Link}, {"http://h/m.gif", K::Image}, {"http://h/map.cgi", K::ServerMap}}},
    {"usemap keeps the map client-side",
     "<a href=map.cgi><img src=m.gif ismap usemap=#m></a>",
     {{"http://h/map.cgi", K::Link}, {"http://h/m.gif", K::Image}}},
    {"ismap without a link", "<img src=m.gif ismap>", {{"http://h/m.gif", K::Image}}},
    {"simple form",
     "<form action=f.cgi><input type=hidden name=a value=1><input type=submit name=b value=2></form>",
     {{"http://h/f.cgi?a=1&b=2", K::FormGet}}},
    {"form with a text input",
     "<form action=f.cgi><input type=text name=q></form>",
     {{"http://h/f.cgi", K::FormOther}}},
    {"form with an option",
     "<form action=f.cgi><select><option value=1></select></form>",
     {{"http://h/f.cgi", K::FormOther}}},
    {"form without its end", "<form action=f.cgi><input type=hidden name=a value=1>", {}},
    {"param with an image value",
     "<object><param name=movie value=x.swf></object>",
     {{"http://h/x.swf", K::Image}}},
    {"param with an address", "<object><param name=url value=p.htm></object>", {}},
    {"param resource",
     "<object><param name=url value=p.htm isresource></object>",
     {{"http://h/p.htm", K::Resource}}},
    {"param resource in the code base",
     "<applet code=A codebase=cls/><param name=url value=p.htm isresource incodebase></applet>",
     {{"http://h/cls/", K::CodeBase},
      {"http://h/cls/A.class", K::JavaClass},
      {"http://h/cls/p.htm", K::CodeBaseResource}}},
    {"applet with a code base",
     "<applet code=A.class codebase=\"classes/\" archive=a.jar>",
     {{"http://h/classes/", K::CodeBase},
      {"http://h/classes/A.class", K::JavaClass},
      {"http://h/classes/a.jar", K::Archive}}},
    {"app code base gets classes",
     "<app codebase=cb code=B>",
     {{"http://h/cb/", K::CodeBase}, {"http://h/cb/classes/B.class", K::JavaClass}}},
    {"code base names a folder",
     "<applet codebase=cls code=A></applet><applet codebase=. code=B></applet><applet code=C>",
     {{"http://h/cls/", K::CodeBase},
      {"http://h/cls/A.class", K::JavaClass},
      {"http://h/", K::CodeBase},
      {"http://h/B.class", K::JavaClass},
      {"http://h/", K::CodeBase},
      {"http://h/C.class", K::JavaClass}}},
    {"resources of an applet",
     "<applet codebase=c/ code=A><resource src=r.au></applet><resource src=s.au>",
     {{"http://h/c/", K::CodeBase},
      {"http://h/c/A.class", K::JavaClass},
      {"http://h/r.au", K::AppletResource},
      {"http://h/s.au", K::Resource}}},
    {"javaclass source", "<javaclass src=J>", {{"http://h/J.class", K::JavaClass}}},
    {"base href", "<base href=http://o/d/><a href=x.htm>", {{"http://o/d/x.htm", K::Link}}},
    {"the same text after a base href names another address",
     "<a href=x.htm><base href=http://o/d/><a href=x.htm>",
     {{"http://h/x.htm", K::Link}, {"http://o/d/x.htm", K::Link}}},
    {"the same class after another code base names another address",
     "<applet codebase=c1 code=A></applet><applet codebase=c2 code=A></applet>",
     {{"http://h/c1/", K::CodeBase},
      {"http://h/c1/A.class", K::JavaClass},
      {"http://h/c2/", K::CodeBase},
      {"http://h/c2/A.class", K::JavaClass}}},
    {"meta refresh",
     "<meta http-equiv=refresh content=\"0; url=r.htm\">",
     {{"http://h/r.htm", K::MetaRefresh}}},
    {"meta refresh without quotes",
     "<meta http-equiv=refresh content=0;url=r.htm><a href=a.htm>",
     {{"http://h/r.htm", K::MetaRefresh}, {"http://h/a.htm", K::Link}}},
    {"a fragment of this page", "<a href=#top><a href=\"  #x\">", {}},
    {"fragment is cut off", "<a href=p.htm#s>", {{"http://h/p.htm", K::Link}}},
    {"unquoted value ends at a tab", "<a href=x.htm\ttitle=t>", {{"http://h/x.htm", K::Link}}},
    {"named references",
     "<a href=\"p&amp;q.htm\"><a href=\"a&amp;lt;b\">",
     {{"http://h/p&q.htm", K::Link}, {"http://h/a&lt;b", K::Link}}},
    {"hexadecimal reference",
     "<a href=\"a&#x2F;b.htm\"><a href=\"c&#47;d.htm\">",
     {{"http://h/a/b.htm", K::Link}, {"http://h/c/d.htm", K::Link}}},
    {"a reference to NUL is dropped",
     "<a href=\"x&#0;y.htm\"><a href=\"&#;z.htm\">",
     {{"http://h/xy.htm", K::Link}, {"http://h/&", K::Link}}},
    {"control bytes and blanks are cleaned", "<a href=\" x\ry.htm \">", {{"http://h/xy.htm", K::Link}}},
    {"unterminated quote ends at the next tag end",
     "<a href=\"x.htm>text</a><img src=y.gif>",
     {{"http://h/x.htm>text", K::Link}, {"http://h/y.gif", K::Image}}},
    {"quote that never closes", "<a title=\"t href=x.htm>", {}},
    {"unknown scheme is dropped", "<a href=\"foo:bar\"><a href=\"mailto:a@b\">", {{"a@b", K::Link}}},
    {"words inside quotes are values", "<a title=\"href=x.htm\" href=y.htm>", {{"http://h/y.htm", K::Link}}},
};

// gtest builds a new fixture object for each row, so fixture members changed by one page do not
// reach the next. The two scans within one row do share a fixture.
class WalkTest : public ScanFixture, public ::testing::WithParamInterface<LinkCase> {};

// Whole lists are compared, so number, order, address and kind must agree. In the server-side map
// row, map.cgi is expected first as Link for the anchor, then m.gif as Image, and then map.cgi a
// second time as ServerMap, because ismap turns the last link into the address of a map. A row
// with an empty list demands that nothing is reported.
TEST_P(WalkTest, ReportsTheLinksOfThePage) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(Links(c.text, {.rewrite = FALSE}), c.found) << c.text;
  // The plain way is held against the table as well, not against the run before it, so a failure
  // shows which of the two ways departs from the expected list. The options are designated
  // initializers, which C++ accepts only in the order the fields are declared.
  EXPECT_EQ(Links(c.text, {.rewrite = FALSE, .quickLooks = false}), c.found) << c.text;
}

// The table's rows become separate tests named by CaseName. gtest wants such names to be unique
// and made of letters, digits and underscores, so two rows must not come out with the same name.
INSTANTIATE_TEST_SUITE_P(Pages, WalkTest, ::testing::ValuesIn(kWalkCases), CaseName());

// The walk's quick looks (which places a word is tried at) against the
// plain way, on a page that uses every word and attribute the walk knows,
// in both cases of letters: the same links, kinds and rewritten text.
class QuickLooksTest : public ScanFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(QuickLooksTest, FindWhatThePlainWayFinds) {
  // The order of the parts matters. The background stands before the base tag and the other links
  // after it, so both bases are used. The params named movie are repeated after the closing
  // object, embed and applet tags, so that the two ways are also compared on what an end tag
  // switches off. A new word of the walk should be added here together with the tag or attribute
  // that lets it act.
  std::string page =
      "<html><body background=b.gif><base href=http://h/base/><link rel=stylesheet href=s.css>"
      "<link rel=icon href=i.ico><frame src=f.htm><meta http-equiv=refresh content=\"0; url=r.htm\">"
      "<object data=d.swf classid=c.cab class=k.class codebase=cb/><param name=movie value=m.swf isresource "
      "incodebase></object><param name=movie value=after.swf><embed src=e2.swf>"
      "</embed><param name=movie value=after2.swf><applet code=A archive=a.jar><param name=img value=p.gif>"
      "<param name=url value=u.htm isresource></applet><param name=movie value=after3.swf><app>"
      "<resource src=r.gif></app>"
      "<javaclass src=j.class><a href=m.cgi><img src=i.gif lowsrc=l.gif dynsrc=v.avi usemap=#m ismap>"
      "<image src=i2.gif ismap></a><form action=f.cgi><input name=q value=1 type=hidden></form>"
      "<form action=g.cgi><select><option value=2></select></form><a href=a.htm onclick=\"location='o.htm'\" "
      "onload=\"location='l.htm'\" onmouseover=\"img.src='over.gif';\" onmouseout=\"img.src='out.gif';\">"
      "<div style=\"background:url(u.png)\"><style>p{background:url(st.png)}</style>"
      "<script src=x.js></script><script>var a = 'sc/b.gif';</script></body></html>";
  // Upper-casing touches the whole page, addresses and script text included: href=a.htm becomes
  // HREF=A.HTM. That does no harm, since results are compared only with those of the same altered
  // page. The cast to unsigned char is needed because std::toupper is undefined for negative
  // values other than EOF.
  if (GetParam())
    for (char& c : page) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<FoundReport> quick = Links(page);
  const std::string quickText = Scan(page);
  // Two empty lists would also be equal, so this floor makes sure that the page was really walked.
  // It is a lower bound and not the exact count, so links can be added to the page without
  // changing it.
  EXPECT_GE(quick.size(), 30u);
  EXPECT_EQ(Links(page, {.quickLooks = false}), quick);
  // The text is compared besides the reports because a report names an address and a kind, as the
  // table's rows show, but not where the link stood. A link found with the right address at a
  // wrong offset would show only in the rewritten text.
  EXPECT_EQ(Scan(page, {.quickLooks = false}), quickText);
}

// With false the page is scanned as written, with true in capitals. The tests get no name
// generator, so gtest numbers them: /0 is the page as written and /1 the upper-case one.
INSTANTIATE_TEST_SUITE_P(Cases, QuickLooksTest, ::testing::Values(false, true));

// Pages whose tags end where the quick looks pass many bytes at once: a
// quoted value longer than one stretch of the quote search, a quote that
// never closes before a "</" or the end, NUL bytes inside a tag, white
// space in script text before a quote and before anything else.
TEST_F(ScanFixture, QuickLooksPassWhatThePlainWayPasses) {
  const std::string longValue(5000, 'v');
  // The page with NUL bytes is built with an explicit length, because the constructor that takes
  // only a pointer stops at the first NUL and would leave just "<a " of it. Whoever edits that
  // literal has to count its length again, each \0 being one byte.
  const std::string pages[] = {
      "<a title=\"" + longValue + "\" href=a.htm><a title='" + longValue + "</b href=b.htm>",
      "<a title=\"" + longValue + "<p href=c.htm>\" href=d.htm>",
      "<a href=e.htm title=\"never closed</p>",
      "<a href=e2.htm><b title=\"open to the end",
      "<a title='x' href=f.htm title=\"x</a href=g.htm>",
      std::string("<a \0 href=h.htm\0><img src=\"i\0.gif\" \0>", 36),
      "<script>x = \n\t 'sc/one.gif';\ny =   2;  z = \"sc/two.gif\";  w =  \\'sc/three.gif\\';</script>",
      "<script>var a  =  b;   \n   </script><a href=j.htm>",
  };
  for (const std::string& page : pages) {
    const std::vector<FoundReport> quick = Links(page);
    // Requires at least one report from each page, so a page that gives no link cannot pass by
    // comparing nothing with nothing. Messages here show only the first 80 bytes, as some pages
    // run to thousands.
    EXPECT_FALSE(quick.empty()) << page.substr(0, 80);
    EXPECT_EQ(Links(page, {.quickLooks = false}), quick) << page.substr(0, 80);
    EXPECT_EQ(Scan(page, {.quickLooks = false}), Scan(page)) << page.substr(0, 80);
  }
}

// The ends of tags, comments and style comments are looked for in place
// where the rest of the text lies on one side of the edit gap: before any
// edit, behind edits just made, found at the very end, one byte short of
// the end, and not at all (the search then stops short of the text it
// found without them). With the same results and the same text as the
// plain way, scanned and relinked.
TEST_F(ScanFixture, QuickLooksFindTheEndsThePlainWayFinds) {
  const std::string pages[] = {
      "<!-- a --><a href=a.htm><!-- b -- -> --><img src=i.gif><!-- c",
      "<a href=a.htm><style>p{background:url(s.png)/* x */}</style><!-- d --><a href=b.htm>-",
      "<style>p{background:url(s.png)}/* never closed</style><a href=a.htm>*",
      "<a href=a.htm title=\"x\"><b><!--",
      "<p style=\"background:url(s.png)/*nca=http://h/old.png*/\"><a href=a.htm><img src=i.gif",
      "<p style=\"background:url(s.png)/*nca=http://h/old.png\"><a href=a.htm>*/",
      "<a href=a.htm><a href=b.htm>" + std::string(3000, 'x') + "<a href=c.htm><!-- e -->",
  };
  for (const std::string& page : pages) {
    for (const BOOL relink : {FALSE, TRUE}) {
      // The answers have to stand before the first Scan, since in the relink round that scan
      // already writes them. Their lengths differ on purpose of coverage: a.htm grows from 5 to 11
      // bytes, b.htm shrinks from 5 to 1, and s.png keeps its length, so later positions move
      // forwards, backwards or not at all by the replacement itself.
      doc.answers = {{"http://h/a.htm", "local/a.htm"},
                     {"http://h/b.htm", "b"},
                     {"http://h/i.gif", "img/i.gif"},
                     {"http://h/s.png", "s.png"}};
      // The relink round works on the scanner's own output: the page is scanned once to get its
      // replacements and markers, and that result is then scanned again with useMarkers set. The
      // other round takes the page as it is.
      const std::string text = relink ? Scan(page) : page;
      // The preparing scan has reported links too, and they must not count among those of the scan
      // under test.
      doc.links.clear();
      const std::string quickText = Scan(text, {.useMarkers = relink});
      // This has to be a copy, because doc.links is cleared and filled again by the plain scan
      // below.
      const std::vector<FoundReport> quick = doc.links;
      EXPECT_FALSE(quick.empty()) << page.substr(0, 80);
      doc.links.clear();
      EXPECT_EQ(Scan(text, {.useMarkers = relink, .quickLooks = false}), quickText) << page.substr(0, 80);
      // Relies on the Scan call in the check above, which has just filled doc.links with the plain
      // way's reports. Moving this line before it would compare with an empty list.
      EXPECT_EQ(doc.links, quick) << page.substr(0, 80);
    }
  }
}

// Words the quick looks pass without asking TryWord: names whose tag or
// element does not let them act, names run on into more letters, runs
// longer than any name, names right after a '/'; and quoted values read in
// place up to their quote or a "</", with and without scripts scanned.
TEST_F(ScanFixture, QuickLooksTryEveryWordThePlainWayTakes) {
  // Names run on at either end stand beside close relatives: hrefx and xhref next to href2 and
  // data-src, or onclickx next to onClick. A quick look that judged a word by its first letters
  // alone, or skipped too far after a long run, would part from the plain way on these.
  const std::string pages[] = {
      "<a class=k.class code=A data=d.swf dynsrc=v.avi lowsrc=l.gif archive=a.jar href=x.htm>",
      "<object class=k.class data=d.swf><img dynsrc=v.avi lowsrc=l.gif><applet code=A archive=a.jar>",
      "<a/href=s.htm><img/src=s.gif></a/object></object/x><embed/src=e.swf></embed/y><applet "
      "code=B></applet/>",
      "<p value=v.htm type=text name=n><param value=p.gif><form action=f.cgi><input type=text name=n "
      "value=v><option value=o></form><form action=g.cgi><input type=submit name=m value=w></form>",
      "<applet code=C><object data=o.swf></object></applet><param name=image value=after.gif><a href=a.htm>",
      "<object><param name=image value=p.gif><param name=url value=u.htm isresource incodebase></object>",
      "<a abcdefghijklmnopqrstuvwxyzhref=no.htm hrefx=no.htm xhref=no.htm href2=yes.htm data-src=d.htm>",
      "<meta http-equivx=refresh content=\"0; url=no.htm\"><a base  href=no.htm><base href=http://o/d/>"
      "<a href=y.htm>",
      "<a onclickx=\"location='no.htm'\" onClick=\"location='yes.htm'\" ONLOAD=\"location='l.htm'\" "
      "href=h.htm>",
      "<a href=\"x<y.htm\" onclick=\"location='o.htm'<p>'\"><a onclick=\"window.open('w.htm')</a>\" "
      "href=z.htm>",
      "<a href=\"open to the end <b> and </b> on",
      "<a title=\"" + std::string(5000, 'v') + "<i>\" href=\"a.htm\" onmouseover=\"img.src='" +
          std::string(3000, 'w') + ".gif';\">",
  };
  for (const std::string& page : pages) {
    for (const BOOL scripts : {TRUE, FALSE}) {
      const std::vector<FoundReport> quick = Links(page, {.scanScripts = scripts});
      // This must hold with scripts off as well, when on-event attributes are not scanned. A page
      // added to the list therefore needs at least one link outside script text, as href=h.htm is
      // beside the onClick and ONLOAD values.
      EXPECT_FALSE(quick.empty()) << page.substr(0, 80);
      EXPECT_EQ(Links(page, {.scanScripts = scripts, .quickLooks = false}), quick) << page.substr(0, 80);
      // Both scans must get the same scanScripts value, so that quickLooks stays the only
      // difference between them.
      EXPECT_EQ(Scan(page, {.scanScripts = scripts, .quickLooks = false}),
                Scan(page, {.scanScripts = scripts}))
          << page.substr(0, 80);
    }
  }
}

}  // namespace
