#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scanning/fakedoc_test.h"
#include "scanning/scannerimpl.h"

namespace {

using K = LinkKind;

struct RewriteCase {
  const char* name;
  const char* page;
  std::map<std::string, std::string> answers;
  const char* rewritten;
};

// A page at http://h/ scanned with rewriting; the handler answers from the
// table and leaves every other link alone.
const RewriteCase kRewriteCases[] = {
    {"value quoted and marked",
     "<a href=page.htm>",
     {{"http://h/page.htm", "sub/page.htm"}},
     "<a href=\"sub/page.htm\" ncpabs=\"http://h/page.htm\">"},
    {"apostrophes become quotes, fragment kept",
     "<a href='p.htm#top'>",
     {{"http://h/p.htm", "p.htm"}},
     "<a href=\"p.htm#top\" ncpabs=\"http://h/p.htm#top\">"},
    {"remote answer gets no marker",
     "<a href=\"p.htm\">",
     {{"http://h/p.htm", "http://x/y"}},
     "<a href=\"http://x/y\">"},
    {"remote answer removes a marker",
     "<a href=\"p.htm\" ncpabs=\"http://h/p.htm\">",
     {{"http://h/p.htm", "http://x/y"}},
     "<a href=\"http://x/y\" >"},
    {"local answer refreshes a marker",
     "<a href=\"p.htm\" ncpabs=\"http://h/old.htm\">",
     {{"http://h/p.htm", "q.htm"}},
     "<a href=\"q.htm\" ncpabs=\"http://h/p.htm\">"},
    {"no answer leaves the link", "<a href=p.htm>", {}, "<a href=p.htm>"},
    {"script string keeps its apostrophes",
     "<script>x.src='a.gif';</script>",
     {{"http://h/a.gif", "img/a.gif"}},
     "<script>x.src='img/a.gif'/*nca=http://h/a.gif*/;</script>"},
    {"a script's links rewritten in turn, longer and shorter",
     "<script>a='x.gif';b=\"yy.gif\";c='z.gif';d='w.gif';</script><a href=e.htm>",
     {{"http://h/x.gif", "long/path/x.gif"},
      {"http://h/yy.gif", "y.gif"},
      {"http://h/w.gif", "w"},
      {"http://h/e.htm", "f.htm"}},
     "<script>a='long/path/x.gif'/*nca=http://h/x.gif*/;b=\"y.gif\"/*nca=http://h/yy.gif*/;c='z.gif';"
     "d='w'/*nca=http://h/w.gif*/;</script><a href=\"f.htm\" ncpabs=\"http://h/e.htm\">"},
    {"style url is never quoted",
     "<p style=\"background:url(b.gif)\">",
     {{"http://h/b.gif", "c/b.gif"}},
     "<p style=\"background:url(c/b.gif)/*nca=http://h/b.gif*/\">"},
    {"style url in quotes",
     "<style>b{background:url( \"b.gif\" )}</style>",
     {{"http://h/b.gif", "c.gif"}},
     "<style>b{background:url( \"c.gif\" )/*nca=http://h/b.gif*/}</style>"},
    {"import marker after the parenthesis",
     "<style>@import url(s.css);</style>",
     {{"http://h/s.css", "t.css"}},
     "<style>@import url(t.css)/*nca=http://h/s.css*/;</style>"},
    {"quotes in replacements are escaped",
     "<a href=p.htm>",
     {{"http://h/p.htm", "it's \"x\".htm"}},
     "<a href=\"it%27s %22x%22.htm\" ncpabs=\"http://h/p.htm\">"},
    {"javascript replacement takes the fragment",
     "<a href=p.htm#f>",
     {{"http://h/p.htm", "javascript:w='p.htm'"}},
     "<a href=\"javascript:w=%27p.htm#f%27\" ncpabs=\"http://h/p.htm#f\">"},
    {"marker address is escaped",
     "<a href=\"a'b.htm\">",
     {{"http://h/a'b.htm", "x.htm"}},
     "<a href=\"x.htm\" ncpabs=\"http://h/a%27b.htm\">"},
    {"comment marker escapes the star",
     "<script>w.src='a*/b.gif';</script>",
     {{"http://h/a*/b.gif", "ab.gif"}},
     "<script>w.src='ab.gif'/*nca=http://h/a%2a/b.gif*/;</script>"},
    {"base href is disabled",
     "<base href=http://o/d/><a href=x.htm>",
     {{"http://o/d/x.htm", "x.htm"}},
     "<xbasehref=http://o/d/><a href=\"x.htm\" ncpabs=\"http://o/d/x.htm\">"},
    {"upper-case base href", "<BASE HREF=\"http://o/\">", {}, "<xbasehref=\"http://o/\">"},
    {"code base inserted into an applet",
     "<applet code=A width=1>",
     {},
     "<applet codebase=. code=A width=1>"},
    {"code base stays inside a bare applet tag", "<applet>x y", {}, "<applet codebase=.>x y"},
    {"code base at a line break", "<applet\ncode=A>", {}, "<applet codebase=.\ncode=A>"},
    {"playlist lines are replaced as they are",
     "#EXTM3U\r\na.mp3\r\nhttp://h/b.mp3",
     {{"http://h/a.mp3", "local/a.mp3"}, {"http://h/b.mp3", "b.mp3"}},
     "#EXTM3U\r\nlocal/a.mp3\r\nb.mp3"},
    // A marker is read as a value is: blanks after its opening quote are
    // passed; one whose address ends in a backslash, or that its tag ends
    // before its closing quote, is no marker.
    {"blank inside a marker's quote",
     "<a href=\"p.htm\" ncpabs=\" http://h/old.htm\">",
     {{"http://h/p.htm", "q.htm"}},
     "<a href=\"q.htm\" ncpabs=\" http://h/p.htm\">"},
    {"backslash before a marker's closing quote",
     "<a href=\"p.htm\" ncpabs=\"http://h/old.htm\\\">",
     {{"http://h/p.htm", "q.htm"}},
     "<a href=\"q.htm\" ncpabs=\"http://h/p.htm\" ncpabs=\"http://h/old.htm\\\">"},
    {"marker not closed in its tag",
     "<a href=\"p.htm\" ncpabs=\"http://h/old.htm</a>\"",
     {{"http://h/p.htm", "q.htm"}},
     "<a href=\"q.htm\" ncpabs=\"http://h/p.htm\" ncpabs=\"http://h/old.htm</a>\""},
    {"unterminated quote does not swallow the page",
     "<a href=\"x.htm>text</a><img src=y.gif>",
     {{"http://h/x.htm>text", "X"}, {"http://h/y.gif", "Y"}},
     "<a href=\"X ncpabs=\"http://h/x.htm>text\"</a><img src=\"Y\" ncpabs=\"http://h/y.gif\">"},
};

class RewriteTest : public ScanFixture, public ::testing::WithParamInterface<RewriteCase> {};

// Quotes are escaped wherever they stand in a replacement or a marker's
// address, whatever its length: texts are looked at several bytes at a
// time, and the first, the last and the bytes of a last short stretch must
// not be missed.
TEST_F(ScanFixture, EscapesQuotesAtEveryPlace) {
  auto escaped = [](const std::string& s) {
    std::string e;
    for (char c : s) e += c == '\'' ? "%27" : c == '"' ? "%22" : std::string(1, c);
    return e;
  };
  for (size_t n = 1; n <= 40; ++n) {
    for (size_t at : {size_t{0}, n / 2, n - 1}) {
      for (char quote : {'\'', '"'}) {
        std::string answer(n, 'a');
        answer[at] = quote;
        std::string name(n, 'b');
        name[at] = '\'';
        doc.answers = {{"http://h/" + name, answer}};
        EXPECT_EQ(Scan("<a href=\"" + name + "\">"),
                  "<a href=\"" + escaped(answer) + "\" ncpabs=\"http://h/" + escaped(name) + "\">")
            << n << " " << at;
      }
    }
  }
}

// The escaping that writes answers and markers stores sixteen bytes at a
// time: it must write what EscapeChars writes for every length, with the
// bytes to escape at every place (the first, the last, those of a last
// short stretch, next to each other), and nothing past its room.
TEST(PutEscaped, WritesWhatEscapeCharsWrites) {
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 40; ++n) {
    texts.push_back(std::string(n, 'a'));
    for (size_t at = 0; at < n; ++at)
      for (char c : {'\'', '"', '*', '\0', '\xE9'}) {
        std::string t(n, 'b');
        t[at] = c;
        texts.push_back(t);
        if (at + 1 < n) t[at + 1] = '\'';
        texts.push_back(t);
      }
    texts.push_back(std::string(n, '"'));
  }
  texts.push_back(
      "javascript:if(confirm('http://h/a.htm  \\n\\nNot retrieved'))window.location='http://h/a.htm'");
  for (bool star : {false, true}) {
    for (const std::string& t : texts) {
      CByteString expected(t.data(), static_cast<int>(t.size()));
      expected.EscapeChars("%", star ? "'\"*" : "'\"");
      const size_t room = 3 * t.size() + 16;
      std::string out(room + 8, '#');
      const char* begin = out.data();
      const char* end = scanner_detail::PutEscaped(out.data(), t.data(), t.size(), star);
      ASSERT_EQ(std::string(begin, end), Str(expected)) << t << " " << star;
      EXPECT_EQ(out.substr(room), std::string(8, '#')) << t << " " << star;
    }
  }
}

// A character reference is decoded wherever it stands in an address,
// whatever the address's length (addresses are looked at several bytes at
// a time), and a byte above 127 next to it neither hides it nor is lost.
TEST_F(ScanFixture, DecodesReferencesAtEveryPlace) {
  for (size_t n = 1; n <= 40; ++n) {
    for (size_t at : {size_t{0}, n / 2, n - 1}) {
      for (const char* other : {"b", "\xE9"}) {
        std::string name;
        for (size_t k = 0; k < n; ++k) name += k == at ? "&amp;" : other;
        std::string decoded;
        for (size_t k = 0; k < n; ++k) decoded += k == at ? "&" : other;
        ASSERT_EQ(Links("<a href=\"" + name + "\">"),
                  (std::vector<FoundReport>{{"http://h/" + decoded, K::Link}}))
            << n << " " << at;
      }
    }
  }
}

// The same whether each link is answered as it is found (a callback) or
// the document takes the page's links one per message or several in one.
TEST_P(RewriteTest, WritesReplacementAndMarker) {
  const RewriteCase& c = GetParam();
  doc.answers = c.answers;
  ScanOptions o;
  if (std::string(c.page).rfind("#EXTM3U", 0) == 0) o.base = "http://h/list.m3u";
  for (int way = 0; way < 3; ++way) {
    o.callback = way == 0;
    doc.takesBatches = way == 2;
    EXPECT_EQ(Scan(c.page, o), c.rewritten) << way;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, RewriteTest, ::testing::ValuesIn(kRewriteCases), CaseName());

// A relink that writes no markers still writes an answer that differs from
// the value (each read to its first NUL), whether the link is compared
// with the text (answered at once) or with a copy (held for a message).
TEST_F(ScanFixture, RelinkWithoutRewritingReplacesOnlyValuesThatDiffer) {
  doc.answers = {{"http://h/a.htm", "same.htm"},
                 {"http://h/b.htm", "new.htm"},
                 {"http://h/c.htm", "x"},
                 {"http://h/d.gif", "sc/d.gif"}};
  const std::string page =
      "<a href=\"same.htm\" ncpabs=\"http://h/a.htm\"><a href=\"old.htm\" ncpabs=\"http://h/b.htm\">"
      "<a href=\"x" +
      std::string(1, '\0') +
      "y.htm\" ncpabs=\"http://h/c.htm\"><a href=\"x.htm\" ncpabs=\"http://h/c.htm\">"
      "<script>i.src='d.gif'/*nca=http://h/d.gif*/;</script><a href=same.htm ncpabs=\"http://h/b.htm\">";
  const std::string relinked =
      "<a href=\"same.htm\" ncpabs=\"http://h/a.htm\"><a href=\"new.htm\" ncpabs=\"http://h/b.htm\">"
      "<a href=\"x" +
      std::string(1, '\0') +
      "y.htm\" ncpabs=\"http://h/c.htm\"><a href=\"x\" ncpabs=\"http://h/c.htm\">"
      "<script>i.src='sc/d.gif'/*nca=http://h/d.gif*/;</script><a href=\"new.htm\" "
      "ncpabs=\"http://h/b.htm\">";
  ScanOptions o;
  o.rewrite = FALSE;
  o.useMarkers = TRUE;
  for (int way = 0; way < 3; ++way) {
    o.callback = way == 0;
    doc.takesBatches = way == 2;
    EXPECT_EQ(Scan(page, o), relinked) << way;
  }
}

// A link's record is reused from link to link and its address copied in
// only where it differs: every part of each address must be its own,
// whichever parts it shares with the link before, answered at once or held.
TEST_F(ScanFixture, EachLinkCarriesItsOwnAddress) {
  const char* const addresses[] = {"http://a/x/f.htm",  "http://a/x/g.htm",      "http://a/y/g.htm",
                                   "http://b/y/g.htm",  "http://b/y/g.htm?q",    "http://a/x/f.htm",
                                   "https://a/x/f.htm", "http://a:8080/x/f.htm", "ftp://a/x/f.htm",
                                   "http://a/x/",       "http://a/x/f.htm"};
  std::string page;
  std::vector<FoundReport> expected;
  for (const char* a : addresses) {
    page += std::string("<a href=") + a + ">";
    expected.push_back({a, K::Link});
  }
  for (bool callback : {true, false}) {
    EXPECT_EQ(Links(page, {.callback = callback}), expected) << callback;
    EXPECT_EQ(Links(page, {.rewrite = FALSE, .callback = callback}), expected) << callback;
  }
}

// The document may change a link's address as it records it (it drops a
// user name and password): the marker carries the address as changed, and
// the next link to the same address is not given the changed one.
TEST_F(ScanFixture, MarkerCarriesTheAddressAsTheHandlerLeftIt) {
  doc.answers = {{"http://u:p@h/a.htm", "a.htm"}};
  doc.edit = [](CFoundLink& link, size_t report) {
    if (report == 1) link.Url.StripUserInfo();
  };
  ScanOptions o;
  for (int way = 0; way < 3; ++way) {
    o.callback = way == 0;
    doc.takesBatches = way == 2;
    doc.links.clear();
    EXPECT_EQ(Scan("<a href=http://u:p@h/a.htm>1</a><a href=http://u:p@h/a.htm>2</a>"
                   "<a href=http://u:p@h/a.htm>3</a>",
                   o),
              "<a href=\"a.htm\" ncpabs=\"http://u:p@h/a.htm\">1</a><a href=\"a.htm\" "
              "ncpabs=\"http://h/a.htm\">2</a>"
              "<a href=\"a.htm\" ncpabs=\"http://u:p@h/a.htm\">3</a>")
        << way;
  }
}

// Scanned and rewritten once, then relinked from the saved copy with other
// answers: every link is looked up by its marker, relink-only, and gets the
// new text and a fresh marker.
TEST_F(ScanFixture, RelinkRoundTripUsesTheMarkers) {
  const std::string page =
      "<a href=page.htm>p</a><img src='i/a.gif'>"
      "<script>var a='x.gif', b=\"y.htm\";</script>"
      "<p style=\"background:url(bg.gif)\"><a href=http://far/away.htm>far</a>";
  doc.answers = {{"http://h/page.htm", "local/page.htm"}, {"http://h/i/a.gif", "local/a.gif"},
                 {"http://h/x.gif", "local/x.gif"},       {"http://h/y.htm", "local/y.htm"},
                 {"http://h/bg.gif", "local/bg.gif"},     {"http://far/away.htm", "http://far/away.htm"}};
  const std::string saved = Scan(page);
  EXPECT_EQ(
      saved,
      "<a href=\"local/page.htm\" ncpabs=\"http://h/page.htm\">p</a>"
      "<img src=\"local/a.gif\" ncpabs=\"http://h/i/a.gif\">"
      "<script>var a='local/x.gif'/*nca=http://h/x.gif*/, b=\"local/y.htm\"/*nca=http://h/y.htm*/;</script>"
      "<p style=\"background:url(local/bg.gif)/*nca=http://h/bg.gif*/\">"
      "<a href=\"http://far/away.htm\">far</a>");

  // Relinked inline, against the empty base: the markers name the links.
  doc.links.clear();
  doc.answers = {{"http://h/page.htm", "../page.htm"},
                 {"http://h/i/a.gif", "http://h/i/a.gif"},
                 {"http://h/x.gif", "x2.gif"},
                 {"http://h/y.htm", "deeper/y.htm"},
                 {"http://h/bg.gif", "bg.gif"}};
  ScanOptions relink;
  relink.base = "";
  relink.useMarkers = TRUE;
  const std::string relinked = Scan(saved, relink);
  EXPECT_EQ(relinked,
            "<a href=\"../page.htm\" ncpabs=\"http://h/page.htm\">p</a>"
            "<img src=\"http://h/i/a.gif\" >"
            "<script>var a='x2.gif'/*nca=http://h/x.gif*/, b=\"deeper/y.htm\"/*nca=http://h/y.htm*/;</script>"
            "<p style=\"background:url(bg.gif)/*nca=http://h/bg.gif*/\">"
            "<a href=\"http://far/away.htm\">far</a>");
  for (const FoundReport& r : doc.links) EXPECT_TRUE(r.relinkOnly) << r;
  std::vector<std::string> urls;
  for (const FoundReport& r : doc.links) urls.push_back(r.url);
  for (const char* u :
       {"http://h/page.htm", "http://h/i/a.gif", "http://h/x.gif", "http://h/y.htm", "http://h/bg.gif"})
    EXPECT_NE(std::find(urls.begin(), urls.end(), u), urls.end()) << u;
}

struct RestoreCase {
  const char* name;
  std::string saved;
  std::map<std::string, std::string> answers;
  std::string relinked;
  std::vector<FoundReport> restored;  // the restore pass's reports, which come first
};

const RestoreCase kRestoreCases[] = {
    // Strings whose marked values no longer look like addresses: the pass's
    // edits do not lose its place.
    {"edits keep the place",
     "<script>f('a'/*nca=http://h/a.gif*/,'b'/*nca=http://h/b.gif*/);g(\"c\" /*nca=http://h/c.js*/)"
     ";h(x='d' )/*nca=http://h/d.gif*/</script>",
     {{"http://h/a.gif", "images/long/path/a.gif"},
      {"http://h/b.gif", "b"},
      {"http://h/c.js", "http://cdn/c.js"},
      {"http://h/d.gif", "e"}},
     "<script>f('images/long/path/a.gif'/*nca=http://h/a.gif*/,'b'/*nca=http://h/b.gif*/);"
     "g(\"http://cdn/c.js\" );h(x='e' )/*nca=http://h/d.gif*/</script>",
     {{"http://h/a.gif", K::Link}, {"http://h/b.gif", K::Link}, {"http://h/c.js", K::Link}}},
    // Markers after no string (a number, an empty string) are left alone;
    // a string that begins right after a marked one's comment is found.
    {"only marked strings",
     "<script>x=1/*nca=http://h/n.gif*/;y=''/*nca=http://h/e.gif*/;"
     "z='a'/*nca=http://h/a.gif*/'b' ) /*nca=http://h/b.gif*/</script>",
     {{"http://h/n.gif", "N"},
      {"http://h/e.gif", "E"},
      {"http://h/a.gif", "img/a.gif"},
      {"http://h/b.gif", "img/b.gif"}},
     "<script>x=1/*nca=http://h/n.gif*/;y=''/*nca=http://h/e.gif*/;"
     "z='img/a.gif'/*nca=http://h/a.gif*/'img/b.gif' ) /*nca=http://h/b.gif*/</script>",
     {{"http://h/a.gif", K::Link}, {"http://h/b.gif", K::Link}, {"http://h/a.gif", K::Image}}},
    // Values in UTF-8 whose bytes above 127 have a quote or a blank in their
    // low seven bits (0xA7, 0xA2, 0xA0) are strings like any other.
    {"values in UTF-8",
     "<script>f('\xC2\xA7'/*nca=http://h/s.gif*/);g(\"\xC2\xA2\xC2\xA0x\" )/*nca=http://h/c.gif*/</script>",
     {{"http://h/s.gif", "img/s.gif"}, {"http://h/c.gif", "img/c.gif"}},
     "<script>f('img/s.gif'/*nca=http://h/s.gif*/);g(\"img/c.gif\" )/*nca=http://h/c.gif*/</script>",
     {{"http://h/s.gif", K::Link}, {"http://h/c.gif", K::Link}}},
    // A comment with no address, or whose first '*' does not close it, marks
    // nothing; bytes above 127 in the string or the address do not stop it.
    {"only whole markers",
     "<script>f('a'/*nca=*/,'b'/*nca=http://h/b*c.gif*/,'\xe9'/*nca=http://h/e.gif*/,"
     "'d'/*nca=http://h/\xe9.gif*/)</script>",
     {{"http://h/a.gif", "A"}, {"http://h/e.gif", "img/e.gif"}, {"http://h/\xe9.gif", "img/d.gif"}},
     "<script>f('a'/*nca=*/,'b'/*nca=http://h/b*c.gif*/,'img/e.gif'/*nca=http://h/e.gif*/,"
     "'img/d.gif'/*nca=http://h/\xe9.gif*/)</script>",
     {{"http://h/e.gif", K::Link}, {"http://h/\xe9.gif", K::Link}}},
    // The same past the first sixteen bytes of a string and of an address.
    {"long strings and addresses",
     std::string("<script>f('long/path/to/the/a.gif'/*nca=http://h/long/path/to/the/a.gif*/,"
                 "'long/path/to/the/\xe9.gif'/*nca=http://h/e.gif*/,"
                 "'b'/*nca=http://h/long/path/\xe9/b.gif*/,"
                 "'c'/*nca=http://h/long/path/to/c.gif ") +
         '\0' + "*/)</script>",
     {{"http://h/long/path/to/the/a.gif", "A"},
      {"http://h/e.gif", "E"},
      {"http://h/long/path/\xe9/b.gif", "B"},
      {"http://h/long/path/to/c.gif ", "C"}},
     std::string("<script>f('A'/*nca=http://h/long/path/to/the/a.gif*/,'E'/*nca=http://h/e.gif*/,"
                 "'B'/*nca=http://h/long/path/\xe9/b.gif*/,'c'/*nca=http://h/long/path/to/c.gif ") +
         '\0' + "*/)</script>",
     {{"http://h/long/path/to/the/a.gif", K::Link},
      {"http://h/e.gif", K::Link},
      {"http://h/long/path/\xe9/b.gif", K::Link}}},
};

class RestoreTest : public ScanFixture, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, RewritesTheMarkedStrings) {
  const RestoreCase& c = GetParam();
  doc.answers = c.answers;
  ScanOptions relink;
  relink.useMarkers = TRUE;
  EXPECT_EQ(Scan(c.saved, relink), c.relinked);
  ASSERT_GE(doc.links.size(), c.restored.size());
  EXPECT_EQ(std::vector<FoundReport>(doc.links.begin(), doc.links.begin() + c.restored.size()), c.restored);
  // The pass's quick look at each string and address against the pattern.
  const std::vector<FoundReport> quick = doc.links;
  doc.links.clear();
  relink.quickLooks = false;
  EXPECT_EQ(Scan(c.saved, relink), c.relinked);
  EXPECT_EQ(doc.links, quick);
}

INSTANTIATE_TEST_SUITE_P(Relink, RestoreTest, ::testing::ValuesIn(kRestoreCases), CaseName());

// Saved, then relinked: a bare @import keeps its marker apart, and a
// string's marker is never taken for the string just before it.
// Marked strings far apart, with only one kind of quote between them for
// long stretches: the restore pass finds each and rewrites it in place.
TEST_F(ScanFixture, RestorePassFindsMarkedStringsFarApart) {
  const std::string quiet(6000, 'x');
  const std::string doubles = [] {
    std::string s;
    for (int i = 0; i < 1500; ++i) s += "\"q\",";
    return s;
  }();
  const std::string saved = "<script>var a=" + quiet + ";f('a'/*nca=http://h/a.gif*/);var b=[" + doubles +
                            "];g('b'/*nca=http://h/b.gif*/);" + quiet +
                            "h(\"c\"/*nca=http://h/c.gif*/)</script>";
  doc.answers = {
      {"http://h/a.gif", "img/a.gif"}, {"http://h/b.gif", "img/b.gif"}, {"http://h/c.gif", "img/c.gif"}};
  ScanOptions relink;
  relink.useMarkers = TRUE;
  EXPECT_EQ(Scan(saved, relink), "<script>var a=" + quiet + ";f('img/a.gif'/*nca=http://h/a.gif*/);var b=[" +
                                     doubles + "];g('img/b.gif'/*nca=http://h/b.gif*/);" + quiet +
                                     "h(\"img/c.gif\"/*nca=http://h/c.gif*/)</script>");
}

TEST_F(ScanFixture, MarkersBelongToTheirOwnValue) {
  doc.answers = {{"http://h/css/x.css", "local/x.css"}, {"http://h/css/y.gif", "y2.gif"}};
  const std::string saved =
      Scan("@import x.css;\nb{background:url(y.gif)}", {.base = "http://h/css/s.css", .contentType = ""});
  EXPECT_EQ(
      saved,
      "@import local/x.css/*nca=http://h/css/x.css*/;\nb{background:url(y2.gif)/*nca=http://h/css/y.gif*/}");
  doc.links.clear();
  doc.answers = {{"http://h/css/x.css", "again/x.css"}, {"http://h/css/y.gif", "y3.gif"}};
  EXPECT_EQ(
      Scan(saved, {.base = "", .useMarkers = TRUE, .contentType = "text/css"}),
      "@import again/x.css/*nca=http://h/css/x.css*/;\nb{background:url(y3.gif)/*nca=http://h/css/y.gif*/}");

  doc.answers = {{"http://h/a.gif", "a2.gif"}};
  EXPECT_EQ(
      Scan("<script>f(\"http://o/p.htm\");g('a.gif')/*nca=http://h/a.gif*/</script>", {.useMarkers = TRUE}),
      "<script>f(\"http://o/p.htm\");g('a2.gif')/*nca=http://h/a.gif*/</script>");
}

// A style attribute's end moves with the edits made inside it: a longer
// replacement does not hide the second url, a shorter one does not let the
// scan run into the next attribute.
TEST_F(ScanFixture, StyleAttributeEndMovesWithEdits) {
  doc.answers = {{"http://h/a.gif", "a/much/longer/path/than/before/a.gif"}, {"http://h/b.gif", "b.gif"}};
  Scan("<p style=\"background:url(a.gif); list-style:url(b.gif)\">");
  ASSERT_EQ(doc.links.size(), 2u);
  EXPECT_EQ(doc.links[1].url, "http://h/b.gif");

  doc.links.clear();
  doc.answers = {{"http://h/a-very-long-name-for-an-image.gif", "http://c/s.gif"}};
  Scan("<p style=\"background:url(a-very-long-name-for-an-image.gif)\" title=\"url(z.gif)\">");
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0].kind, K::StyleUrl);
}

TEST_F(ScanFixture, FormQueryPairsEachNameWithItsOwnValue) {
  Links(
      "<form action=f.cgi><input type=hidden value=orphan><input type=hidden name=a value=1>"
      "<input type=hidden name=b><input value=3 type=submit name=c></form>");
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0], (FoundReport{"http://h/f.cgi?a=1&b=&c=3", K::FormGet}));
}

TEST_F(ScanFixture, ServerMapBecomesAClientMap) {
  doc.mapAnswer = "<AREA SHAPE=RECT COORDS=0,0,10,10 HREF=\"a.htm\" ncpabs=\"http://h/a.htm\">";
  const std::string out = Scan(
      "<a href=map.cgi><img src=m.gif ismap></a>"
      "<a href=map.cgi><img\tsrc=\"n.gif\"\tismap></a>");
  // The AREA list goes in as it is: its quotes are not escaped.
  EXPECT_EQ(
      out,
      "<a href=map.cgi>"
      "<MAP NAME=NCPMAP0><AREA SHAPE=RECT COORDS=0,0,10,10 HREF=\"a.htm\" ncpabs=\"http://h/a.htm\"></MAP>"
      "<img USEMAP=#NCPMAP0 src=m.gif ismap></a>"
      "<a href=map.cgi>"
      "<MAP NAME=NCPMAP1><AREA SHAPE=RECT COORDS=0,0,10,10 HREF=\"a.htm\" ncpabs=\"http://h/a.htm\"></MAP>"
      "<img\tUSEMAP=#NCPMAP1 src=\"n.gif\"\tismap></a>");
}

// The map's address is the last link's as it was parsed, even when what
// was parsed is dropped before the map is reported: by a base, or by more
// addresses than the scan keeps parsed.
TEST_F(ScanFixture, ServerMapKeepsItsLinkWhenParsedAddressesGo) {
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "<img src=i" + std::to_string(i) + ".gif>";
  for (const std::string& between : {std::string("<base href=http://o/d/>"), many}) {
    doc.links.clear();
    Links("<a href=map.cgi>" + between + "<img src=m.gif ismap></a>");
    ASSERT_FALSE(doc.links.empty());
    EXPECT_EQ(doc.links.back(), (FoundReport{"http://h/map.cgi", K::ServerMap}));
  }
}

// Parsed addresses are kept, and their printed form, only while they hold:
// past more distinct addresses than the scan keeps, and after a base, the
// same texts are parsed again, and every marker names its own link's
// address.
TEST_F(ScanFixture, ParsedAddressesGoneAndMadeAgainNameTheirOwnLinks) {
  std::string page;
  std::vector<std::string> expected;
  auto image = [&](const std::string& name, const std::string& base) {
    page += "<img src=" + name + ">";
    expected.push_back(base + name);
    doc.answers[base + name] = "l/" + name;
  };
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 4100; ++i) image("i" + std::to_string(i % (round ? 7 : 4100)) + ".gif", "http://h/");
  page += "<base href=http://o/d/>";
  for (int i = 0; i < 7; ++i) image("i" + std::to_string(i) + ".gif", "http://o/d/");
  const std::string text = Scan(page);
  ASSERT_EQ(doc.links.size(), expected.size());
  std::string want;
  size_t k = 0;
  for (size_t at = 0; (at = page.find("<img src=", at)) != std::string::npos; at += 9, ++k) {
    const std::string name = page.substr(at + 9, page.find('>', at) - at - 9);
    EXPECT_EQ(doc.links[k].url, expected[k]) << "link " << k;
    want += "<img src=\"l/" + name + "\" ncpabs=\"" + expected[k] + "\">";
    if (k + 1 == 8200) want += "<xbasehref=http://o/d/>";
  }
  EXPECT_TRUE(text == want) << "the markers differ";
}

TEST_F(ScanFixture, AppletLinksCarryTheClassEntry) {
  doc.entries = {{"http://h/A.class", 42}};
  Links("<applet code=A codebase=.><resource src=r.au></applet>");
  ASSERT_EQ(doc.links.size(), 3u);
  EXPECT_EQ(doc.links[2].kind, K::AppletResource);
  EXPECT_EQ(doc.links[2].appletLink, 42);
}

TEST_F(ScanFixture, ScriptLinksAreFlaggedWhileReported) {
  Links("<a href=a.htm onclick=\"window.open('w.htm')\"><script>location='l.htm';</script>");
  ASSERT_EQ(doc.links.size(), 3u);
  EXPECT_FALSE(doc.links[0].scriptLink);
  EXPECT_TRUE(doc.links[1].scriptLink);
  EXPECT_TRUE(doc.links[2].scriptLink);
}

// A guessed address in script text whose target is no saved file leaves the
// script's bytes as they are: an awaited target gets only its marker, so a
// relink finds the string again; a relink that finds the target saved
// writes the link, one that finds it failed takes the marker out again.
TEST_F(ScanFixture, HeldScriptLinksKeepTheScriptsBytes) {
  using H = ScriptHold;
  struct Case {
    const char* name;
    const char* page;
    BOOL useMarkers;
    std::map<std::string, std::string> answers;
    std::map<std::string, ScriptHold> holds;
    const char* result;
  } cases[] = {
      {"awaited: marker only",
       "<script>x.src='a.gif';</script>",
       FALSE,
       {{"http://h/a.gif", "img/a.gif"}},
       {{"http://h/a.gif", H::Awaited}},
       "<script>x.src='a.gif'/*nca=http://h/a.gif*/;</script>"},
      {"awaited in an event attribute",
       "<a onclick=\"window.open('w.htm','x')\">",
       FALSE,
       {{"http://h/w.htm", "http://h/w.htm"}},
       {{"http://h/w.htm", H::Awaited}},
       "<a onclick=\"window.open('w.htm'/*nca=http://h/w.htm*/,'x')\">"},
      {"unsaved: nothing changes",
       "<script>var c={'font-size': '1.2em'}, d=\"t.htm\";</script>",
       FALSE,
       {{"http://h/1.2em", "http://h/1.2em"}, {"http://h/t.htm", "t.htm"}},
       {{"http://h/1.2em", H::Unsaved}, {"http://h/t.htm", H::Unsaved}},
       "<script>var c={'font-size': '1.2em'}, d=\"t.htm\";</script>"},
      {"relinked once saved",
       "<script>x.src='a.gif'/*nca=http://h/a.gif*/;</script>",
       TRUE,
       {{"http://h/a.gif", "img/a.gif"}},
       {},
       "<script>x.src='img/a.gif'/*nca=http://h/a.gif*/;</script>"},
      {"relinked while still awaited",
       "<script>x.src='a.gif'/*nca=http://h/a.gif*/;</script>",
       TRUE,
       {{"http://h/a.gif", "img/a.gif"}},
       {{"http://h/a.gif", H::Awaited}},
       "<script>x.src='a.gif'/*nca=http://h/a.gif*/;</script>"},
      {"relinked after it failed: as served again",
       "<script>x.src='a.gif'/*nca=http://h/a.gif*/;f(\"b.js\"/*nca=http://h/b.js*/)</script>",
       TRUE,
       {{"http://h/a.gif", "http://h/a.gif"}, {"http://h/b.js", "b.js"}},
       {{"http://h/a.gif", H::Unsaved}, {"http://h/b.js", H::Unsaved}},
       "<script>x.src='a.gif';f(\"b.js\")</script>"},
      {"a style's strings are not script text",
       "<style>b{background:url('b.gif')/*nca=http://h/b.gif*/}@import "
       "'c.css'/*nca=http://h/c.css*/;</style>",
       TRUE,
       {{"http://h/b.gif", "i/b.gif"}, {"http://h/c.css", "s/c.css"}},
       {{"http://h/b.gif", H::Unsaved}, {"http://h/c.css", H::Unsaved}},
       "<style>b{background:url('i/b.gif')/*nca=http://h/b.gif*/}@import \"s/c.css\"/*nca=http://h/c.css*/;"
       "</style>"},
      {"HTML attributes are not held",
       "<a href=t.htm><img src=i.gif>",
       FALSE,
       {{"http://h/t.htm", "http://h/t.htm"}, {"http://h/i.gif", "i.gif"}},
       {{"http://h/t.htm", H::Unsaved}, {"http://h/i.gif", H::Awaited}},
       "<a href=\"http://h/t.htm\"><img src=\"i.gif\" ncpabs=\"http://h/i.gif\">"},
  };
  for (const Case& c : cases) {
    doc.answers = c.answers;
    doc.holds = c.holds;
    doc.links.clear();
    ScanOptions o;
    o.useMarkers = c.useMarkers;
    EXPECT_EQ(Scan(c.page, o), c.result) << c.name;
  }
}

// A text scanned three ways: each link answered as it is found (through a
// callback), and through the window one link per message and several in one.
struct ThreeWays {
  std::vector<std::string> texts;
  std::vector<std::vector<FoundReport>> found;
  std::vector<std::uint32_t> batchSizes;  // of the last way
};

class ScanWays : public ScanFixture {
 protected:
  ThreeWays ScanThreeWays(const std::string& text, ScanOptions o) {
    ThreeWays r;
    for (int way = 0; way < 3; ++way) {
      o.callback = way == 0;
      doc.takesBatches = way == 2;
      doc.batchSizes.clear();
      doc.links.clear();
      r.texts.push_back(Scan(text, o));
      r.found.push_back(doc.links);
    }
    r.batchSizes = doc.batchSizes;
    return r;
  }
  // The same text and the same links, with the same flags, every way.
  void ExpectTheSame(const ThreeWays& r, const std::string& name) {
    for (int way = 1; way < 3; ++way) {
      EXPECT_EQ(r.texts[way], r.texts[0]) << name << " " << way;
      ASSERT_EQ(r.found[way], r.found[0]) << name << " " << way;
      for (size_t i = 0; i < r.found[0].size(); ++i) {
        const FoundReport& a = r.found[way][i];
        const FoundReport& b = r.found[0][i];
        EXPECT_EQ(a.scriptLink, b.scriptLink) << name << " " << b;
        EXPECT_EQ(a.appletLink, b.appletLink) << name << " " << b;
        EXPECT_EQ(a.inScript, b.inScript) << name << " " << b;
      }
    }
  }
};

// A script's links may reach the document several in one message: the
// document sees the same links in the same order, and the text comes out
// as with one message per link.
TEST_F(ScanWays, ScriptLinksInOneMessageGiveTheSameText) {
  const std::string page =
      "<script>a='x.gif';b=\"yy.gif\";c='z.gif';d='w.htm';e='http://o/q.htm';</script>"
      "<a href=e.htm onclick=\"window.open('p.htm','x')\">"
      "<script>f('s.js');g('t.js');</script>";
  const std::string saved =
      "<script>a='x.gif'/*nca=http://h/x.gif*/;b=\"yy.gif\"/*nca=http://h/yy.gif*/;"
      "c='z.gif'/*nca=http://h/z.gif*/;</script>";
  struct Case {
    const std::string& text;
    BOOL useMarkers;
  } cases[] = {{page, FALSE}, {saved, TRUE}};
  for (const Case& c : cases) {
    doc.answers = {{"http://h/x.gif", "long/path/x.gif"},
                   {"http://h/yy.gif", "y.gif"},
                   {"http://h/z.gif", "http://h/z.gif"},
                   {"http://h/w.htm", "w.htm"},
                   {"http://o/q.htm", "q.htm"},
                   {"http://h/p.htm", "local/p.htm"},
                   {"http://h/s.js", "s2.js"},
                   {"http://h/t.js", "http://cdn/t.js"}};
    doc.holds = {{"http://h/z.gif", ScriptHold::Unsaved}, {"http://h/w.htm", ScriptHold::Awaited}};
    ScanOptions o;
    o.useMarkers = c.useMarkers;
    const ThreeWays r = ScanThreeWays(c.text, o);
    EXPECT_FALSE(r.batchSizes.empty()) << c.text;
    for (std::uint32_t n : r.batchSizes) EXPECT_GT(n, 1u) << c.text;
    ExpectTheSame(r, c.text);
    EXPECT_GT(r.found[0].size(), 3u) << c.text;
  }
}

// A page's links reach the document in few messages, held back until
// nothing the scan reads depends on their answers: the document sees the
// same links with the same flags in the same order, and the text comes out
// as when each link is answered as it is found. The cases put links where
// an answer's edits could meet what the scan reads later.
TEST_F(ScanWays, PageLinksInFewMessagesGiveTheSameText) {
  std::string many;
  for (int i = 0; i < 600; ++i) many += "<a href='p" + std::to_string(i % 7) + ".htm'>x</a><img src=i.gif>";
  const struct Case {
    const char* name;
    std::string text;
    BOOL useMarkers;
  } cases[] = {
      {"links of many tags, quoted, bare and in apostrophes",
       "<a href=a.htm>a</a><img src='i.gif'><a href=\"b.htm#x\" ncpabs=\"http://h/old.htm\">"
       "<link rel=stylesheet href=s.css><a href='unterminated.htm>t</a><a href=c.htm>",
       FALSE},
      {"a form's action before the links inside it",
       "<a href=a.htm><form action='f.cgi'><img src=i.gif><input type=hidden name=q value=1>"
       "<a href=b.htm></form><a href=c.htm>",
       FALSE},
      {"a style attribute before the tag's own link, in an applet that gets a code base",
       "<a href=a.htm><applet style=\"background:url(bg.gif)\" code=A archive=z.jar>"
       "<resource src=r.au></applet><a href=b.htm>",
       FALSE},
      {"a code base after the class",
       "<img src=i.gif><applet code=A codebase=cls/><param name=url value=p.htm isresource></applet>", FALSE},
      {"a map after links, and a base after links",
       "<a href=a.htm><a href=map.cgi><img src=m.gif ismap></a><img src=i.gif>"
       "<base href=http://o/d/><a href=x.htm>",
       FALSE},
      {"scripts, events and styles between tags",
       "<a href=a.htm onclick=\"window.open('w.htm')\"><script src=s.js>x='y.gif';z=\"q.htm\";</script>"
       "<style>@import 'c.css';b{background:url(b.gif)}</style><img src=i.gif><a href=http://o/e.htm>",
       FALSE},
      {"a saved copy relinked from its markers",
       "<a href=\"l/a.htm\" ncpabs=\"http://h/a.htm\"><img src=\"l/i.gif\" ncpabs=\"http://h/i.gif\">"
       "<script>x='l/y.gif'/*nca=http://h/y.gif*/;f('c'/*nca=http://h/c.gif*/)</script>"
       "<a href=\"http://o/e.htm\"><p style=\"background:url(l/b.gif)/*nca=http://h/b.gif*/\">",
       TRUE},
      {"more links than one message holds", many, FALSE},
  };
  doc.answers = {{"http://h/a.htm", "local/a.htm"},   {"http://h/i.gif", "img/i.gif"},
                 {"http://h/b.htm", "b.htm"},         {"http://h/s.css", "http://cdn/s.css"},
                 {"http://h/f.cgi?q=1", "f.htm"},     {"http://h/c.htm", "a/much/longer/c.htm"},
                 {"http://h/bg.gif", "bg2.gif"},      {"http://h/A.class", "A.class"},
                 {"http://h/z.jar", "z.jar"},         {"http://h/r.au", "sounds/r.au"},
                 {"http://h/m.gif", "m2.gif"},        {"http://h/map.cgi", "map.htm"},
                 {"http://o/d/x.htm", "x.htm"},       {"http://h/w.htm", "w.htm"},
                 {"http://h/s.js", "js/s.js"},        {"http://h/y.gif", "y2.gif"},
                 {"http://h/q.htm", "q.htm"},         {"http://h/c.css", "c2.css"},
                 {"http://h/c.gif", "c2.gif"},        {"http://h/b.gif", "b2.gif"},
                 {"http://o/e.htm", "e.htm"},         {"http://h/p0.htm", "p.htm"},
                 {"http://h/p3.htm", "p/3.htm"},      {"http://h/cls/p.htm", "cp.htm"},
                 {"http://h/unterminated.htm>t", "u"}};
  doc.entries = {{"http://h/A.class", 42}};
  doc.mapAnswer = "<AREA HREF=\"a.htm\">";
  for (const Case& c : cases) {
    ScanOptions o;
    o.useMarkers = c.useMarkers;
    const ThreeWays r = ScanThreeWays(c.text, o);
    EXPECT_FALSE(r.batchSizes.empty()) << c.name;
    ExpectTheSame(r, c.name);
    EXPECT_GT(r.found[0].size(), 2u) << c.name;
    // 1,200 links in few messages.
    if (r.found[0].size() > 1000) {
      EXPECT_LE(r.batchSizes.size(), 6u) << c.name;
    }
  }
}

TEST_F(ScanFixture, ScriptsCanBeLeftAlone) {
  ScanOptions o;
  o.scanScripts = FALSE;
  EXPECT_EQ(Links("<a onclick=\"window.open('w.htm')\" href=a.htm><script>location='l.htm';</script>", o),
            (std::vector<FoundReport>{{"http://h/a.htm", K::Link}}));
}

}  // namespace
