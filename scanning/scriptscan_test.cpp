/*
 * Feeds short scripts, style sheets and playlists to the scanner and compares the links it
 * reports, or the text it rewrites, with expected values. Table rows reach the scanner through the
 * fixture's Links, while rewriting tests first fill doc.answers, keyed by absolute address, and
 * then call Scan. Two further groups skip reporting: one asks a newly built scanner which kind of
 * content it sees, the other has FindScriptLinks run the script patterns with and without their
 * shortcuts. Addresses in the expected reports are absolute, so the base given with each text is
 * part of the case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanning/fakedoc_test.h"
#include "scanning/pagescanner.h"

namespace {

using K = LinkKind;

// Script files at http://h/js/a.js: script strings come as links (kind 1),
// images, styles and scripts named in script as embedded files (kind 2).
const LinkCase kScriptCases[] = {
    {"window open", "window.open('page.htm','w');", {{"http://h/js/page.htm", K::Link}}},
    {"image source", "x.src='a.gif';", {{"http://h/js/a.gif", K::Image}}},
    {"source at a line end", "x.src = \"b.png\"\r\n", {{"http://h/js/b.png", K::Image}}},
    {"swap image takes the third value",
     "MM_swapImage('i1','','b.gif',1)",
     {{"http://h/js/b.gif", K::Image}}},
    {"preload covers its first value, the string pattern the rest",
     "MM_preloadImages('a.gif','b.gif')",
     {{"http://h/js/a.gif", K::Image}, {"http://h/js/b.gif", K::Image}}},
    {"escaped quotes inside a string",
     "document.write(\"<img src=\\\"c.gif\\\">\");",
     {{"http://h/js/c.gif", K::Image}}},
    {"escaped apostrophes", "document.write('<a href=\\'d.htm\\'>');", {{"http://h/js/d.htm", K::Link}}},
    {"concatenated pieces give nothing", "x = 'x' + name + '.htm';", {}},
    {"location", "location = 'sub/top.htm';", {{"http://h/js/sub/top.htm", K::Link}}},
    {"a leading dot is refused", "location = '../top.htm';", {}},
    {"location replace", "location.replace(\"/r.htm\");", {{"http://h/r.htm", K::Link}}},
    {"absolute address in a string", "var u = 'http://o/x';", {{"http://o/x", K::Link}}},
    {"query after a file name", "go('p.asp?a=1&b=2');", {{"http://h/js/p.asp?a=1&b=2", K::Link}}},
    {"script file by extension",
     "load('lib.js'); css('s.css');",
     {{"http://h/js/lib.js", K::Image}, {"http://h/js/s.css", K::Image}}},
    {"ampersand before the query", "go('a&b.asp?x');", {}},
    {"no dot, no slash", "go('plain');", {}},
    {"the www placeholder", "u = 'http://www/';", {}},
    {"bad last character", "href = 'dir/';", {{"http://h/js/dir/", K::Link}}},
    {"bad edge characters", "href='(x.htm'; href='x.htm:';", {}},
    {"code, not an address", "href='a/b&&c.htm'; href='function(x).htm';", {}},
    {"code in any case and spelling",
     "href='a/b||c.htm'; href='a/b!=c.htm'; href='x/FUNCTION y.htm'; href='Function(z).htm'; "
     "href='x/functions.htm'; href='x/function.htm'; href='x/func(t).htm';",
     {{"http://h/js/x/functions.htm", K::Link},
      {"http://h/js/x/function.htm", K::Link},
      {"http://h/js/x/func(t).htm", K::Link}}},
    {"quote and plus after location",
     "location='a/\"+x.htm'; location='a/\"x.htm';",
     {{"http://h/js/a/\"x.htm", K::Link}}},
    {"unknown scheme", "href='javascript:void(0)';", {}},
};

const LinkCase kStyleCases[] = {
    {"import in quotes", "@import \"a.css\";", {{"http://h/css/a.css", K::StyleImport}}},
    {"import in apostrophes", "@import 'b.css';", {{"http://h/css/b.css", K::StyleImport}}},
    {"import url", "@import url(c.css);", {{"http://h/css/c.css", K::StyleImport}}},
    {"import url in quotes", "@import url( \"d.css\" ) screen;", {{"http://h/css/d.css", K::StyleImport}}},
    {"import bare", "@import   e.css;", {{"http://h/css/e.css", K::StyleImport}}},
    {"url forms",
     "a{background:url(f.gif)} b{background:url('g.gif')} c{background:URL( \"h.gif\" )}",
     {{"http://h/css/f.gif", K::StyleUrl},
      {"http://h/css/g.gif", K::StyleUrl},
      {"http://h/css/h.gif", K::StyleUrl}}},
    {"comments hide urls",
     "/* url(x.gif) */ a{color:red} /* @import 'y.css'; */ b{background:url(z.gif)}",
     {{"http://h/css/z.gif", K::StyleUrl}}},
    {"unterminated comment is scanned on",
     "a{background:url(a.gif)} /* url(x.gif)",
     {{"http://h/css/a.gif", K::StyleUrl}, {"http://h/css/x.gif", K::StyleUrl}}},
    {"line breaks inside", "a{background:url(\r\n  i.gif\r\n)}", {{"http://h/css/i.gif", K::StyleUrl}}},
    {"data addresses are not links", "a{background:url(data:image/gif;base64,R0lG)}", {}},
    {"end of a style element stops the scan",
     "a{background:url(j.gif)}</style>url(k.gif)",
     {{"http://h/css/j.gif", K::StyleUrl}}},
};

// WithParamInterface adds only the parameter; the gtest Test base comes from ScanFixture, and
// TestWithParam would bring in a second one.
class ScriptFileTest : public ScanFixture, public ::testing::WithParamInterface<LinkCase> {};
// A class of its own keeps the tables apart: an instantiation runs every TEST_P of its suite with
// every row.
class StyleSheetTest : public ScanFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ScriptFileTest, FindsAddresses) {
  const LinkCase& c = GetParam();
  // With an empty content type the extension of the base decides how the text is read, here .js
  // for script.
  EXPECT_EQ(Links(c.text, {.base = "http://h/js/a.js", .rewrite = FALSE, .contentType = ""}), c.found)
      << c.text;
  // ScanScriptFile sets ScriptLink to 1 around ProcessLinks, so links of a script file have to
  // arrive marked as script links.
  for (const FoundReport& r : doc.links) EXPECT_TRUE(r.scriptLink) << r;
}

TEST_P(StyleSheetTest, FindsAddresses) {
  const LinkCase& c = GetParam();
  // The .css base selects the style sheet walk, again because no content type is given.
  EXPECT_EQ(Links(c.text, {.base = "http://h/css/s.css", .rewrite = FALSE, .contentType = ""}), c.found)
      << c.text;
}

// Each row runs as a test of its own. The last argument makes the test names, which gtest requires
// to be unique within a suite, so a new row needs a distinct name.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFileTest, ::testing::ValuesIn(kScriptCases), CaseName());
INSTANTIATE_TEST_SUITE_P(Styles, StyleSheetTest, ::testing::ValuesIn(kStyleCases), CaseName());

// AcceptScriptValue refuses the exact value "/a" when the base's file name contains "jquery" in
// any case.
TEST_F(ScanFixture, JqueryIsNotAFolder) {
  EXPECT_EQ(Links("x.attr('href'); href='/a';", {.base = "http://h/jquery-1.4.js", .rewrite = FALSE}),
            std::vector<FoundReport>{});
  // The same value in another file is a link, which shows that the file name and not the value
  // alone causes the refusal.
  EXPECT_EQ(Links("href='/a';", {.base = "http://h/site.js", .rewrite = FALSE}),
            (std::vector<FoundReport>{{"http://h/a", K::Link}}));
}

TEST_F(ScanFixture, ScriptFileIsRewritten) {
  doc.answers = {{"http://h/js/a.gif", "../img/a.gif"}, {"http://h/js/p.htm", "http://o/p.htm"}};
  // The image string gets its original address in an nca comment behind the closing quote, where
  // it stays outside the string; the window.open argument is only replaced.
  EXPECT_EQ(Scan("i.src='a.gif'; window.open(\"p.htm\");", {.base = "http://h/js/a.js", .contentType = ""}),
            "i.src='../img/a.gif'/*nca=http://h/js/a.gif*/; window.open(\"http://o/p.htm\");");
}

TEST_F(ScanFixture, StyleSheetIsRewritten) {
  doc.answers = {{"http://h/css/a.css", "a2.css"}, {"http://h/css/b.gif", "img/b.gif"}};
  // The nca comment has to follow the closing quote or parenthesis, because CSS knows no comments
  // inside an unquoted url(). The blank before b.gif stays, the one after it goes with the old
  // address.
  EXPECT_EQ(Scan("@import \"a.css\";\nb{background:url( b.gif )}",
                 {.base = "http://h/css/s.css", .contentType = ""}),
            "@import \"a2.css\"/*nca=http://h/css/a.css*/;\nb{background:url( "
            "img/b.gif)/*nca=http://h/css/b.gif*/}");
}

struct PlaylistCase {
  const char* name;
  const char* base;
  const char* type;
  // A std::string because one row holds a zero byte: its 8 characters would end after 6 as a C
  // string.
  std::string text;
  std::vector<FoundReport> found;
};

// ScanLines takes a run of CR and LF as one break, so the empty line in the first row yields
// nothing. Rows expecting no links cover content that is skipped as well as a list without
// addresses; the last row shows a content type overruling the extension.
const PlaylistCase kPlaylists[] = {
    {"m3u with comments and CR LF",
     "http://h/m/list.m3u",
     "",
     "#EXTM3U\r\na.mp3\r\n\r\nhttp://h/b.mp3\r\n#c.mp3\n",
     {{"http://h/m/a.mp3", K::Resource}, {"http://h/b.mp3", K::Resource}}},
    {"by content type",
     "http://h/m/list",
     "audio/x-mpegurl",
     "c.mp3\nd.mp3",
     {{"http://h/m/c.mp3", K::Resource}, {"http://h/m/d.mp3", K::Resource}}},
    {"real audio playlist", "http://h/a.ram", "", "http://h/s.rm\n", {{"http://h/s.rm", K::Resource}}},
    {"real audio file is skipped", "http://h/a.ram", "", ".RMF\x01\x02http://h/x", {}},
    {"binary m3u is skipped", "http://h/a.m3u", "", std::string("a.mp3\n\0b", 8), {}},
    {"rm without an address", "http://h/a.rm", "", "a.mp3\n", {}},
    {"image type is HTML", "http://h/a.css", "image/gif", "<a href=x.htm>", {{"http://h/x.htm", K::Link}}},
};

TEST_F(ScanFixture, Playlists) {
  for (const PlaylistCase& c : kPlaylists) {
    // EXPECT lets the loop go on after a failing row, and the name tells which one it was.
    EXPECT_EQ(Links(c.text, {.base = c.base, .rewrite = FALSE, .contentType = c.type}), c.found) << c.name;
  }
}

TEST_F(ScanFixture, ContentModes) {
  struct Case {
    const char* base;
    const char* type;
    const char* text;
    const char* mode;
  };
  const Case cases[] = {
      {"http://h/a.htm", "text/html", "x", "html"},
      {"http://h/a.css?v=2", "", "x", "style"},
      {"http://h/a", "text/css; charset=utf-8", "x", "style"},
      {"http://h/a.JS", "", "x", "script"},
      {"http://h/a", "application/x-javascript", "x", "script"},
      {"http://h/a", "application/json", "x", "script"},
      {"http://h/a.m3u", "", "x", "playlist"},
      {"http://h/a", "audio/x-pn-realaudio", ".RMF", "skip"},
      {"http://h/a.rpm", "", "http://h/x", "playlist"},
      {"http://h/a.ram", "", "HTTP://h/x", "skip"},
      {"http://h/a.css", "image/png", "x", "html"},
  };
  for (const Case& c : cases) {
    CByteString text(c.text);
    // Scan is not called: the mode must be known from the text, the address and the content type
    // alone.
    CPageScanner s(text, doc.Target(), CUrlParts(c.base, g_DefaultUrl), 1, CScanOptions{}, c.type);
    // "skip" stands for a scanner that answers no to all four questions.
    const char* mode = s.IsHtml()         ? "html"
                       : s.IsStyleSheet() ? "style"
                       : s.IsScriptFile() ? "script"
                       : s.IsPlaylist()   ? "playlist"
                                          : "skip";
    EXPECT_STREQ(mode, c.mode) << c.base << " " << c.type;
  }
}

// The quick looks that skip patterns where none can match record what
// every pattern tried at every offset records: the script cases above, and
// texts at the edges of the patterns' classes (bytes above 127 fold onto
// their low seven bits there: 0xA0 is a blank, 0xA7 an apostrophe).
TEST(ScriptQuickLooks, AgreeWithEveryPatternAtEveryOffset) {
  const CUrlParts base("http://h/js/a.js", g_DefaultUrl);
  // Several rows sit just outside what EndsInExtension takes: ".ab" has nothing before the dot,
  // "a.b" has one letter after it and "a.bcdef" five, where two to four are wanted. The quick way
  // drops the file-name patterns there, so the full way must find nothing either.
  std::vector<std::string> texts = {
      "var x=\xA0'a.gif';",
      "var y =\xA0\xA0\"b.gif\" ;",
      "v='c.gif\xA7;w='d.gif';",
      "u = \xA0' http://o/p.htm' ;",
      "f('e.GIF');g(\"F.Png\");h('g.h\xE1m');",
      "q('s.php?x=1'); r(\"t.cgi?a=b&c\"); s('u.htm?');",
      "x='.ab'; y='a.b'; z='a.bcdef'; w='ab.c1';",
      "document.write('<img src=\\'i.gif\\'>');document.write(\"<a href=\\\"j.htm\\\">\");",
      "WINDOW.OPEN('k.htm'); Location = 'l.htm'; HREF='m.htm'; newImage('n.gif'); popup('o.htm')",
      "MM_openBrWindow('p.htm','x'); MM_preloadImages('q.gif','r.gif'); MM_swapImage('a','','s.gif',1)",
      std::string("n='a.gif\0b.gif';", 17),
      "'unterminated.gif",
      // A letter that begins no lead right before a string; leads cut off
      // by the end of the text.
      "xw'a.gif';yl \"b.gif\";zm\t\f 'c.gif';wi",
      "s=1;h",
      // White space before a string, after bytes that cannot stand there.
      "+ 'd.gif'; (  'e.gif');x = \t\n 'f.gif';   'g.gif'",
      "   'h.gif';",
      "document.write('<img src= \\'i.gif\\'>');x=\\\"j.gif\\\"",
      // File names against the bytes their class leaves out, and queries.
      "x='a:b.gif'; y='c|d.gif?x'; z = 'e.gif' + '?q'; w='f.php?g.gif'; v='k.htm?a?b'",
      "u = 'l.gif?x",
      "'" + std::string(3000, 'm') + ".gif';",
  };
  for (const LinkCase& c : kScriptCases) texts.emplace_back(c.text);
  for (const std::string& t : texts) {
    // The size is passed along, so zero bytes do not end a text. The result pairs the position of
    // each opening quote with the link's kind, in the order recorded; a missing, extra, moved or
    // reordered link makes the two lists differ.
    const auto quick = CPageScanner::FindScriptLinks(t.data(), static_cast<DWORD>(t.size()), base, TRUE);
    const auto plain = CPageScanner::FindScriptLinks(t.data(), static_cast<DWORD>(t.size()), base, FALSE);
    EXPECT_EQ(quick, plain) << t;
  }
  // Two empty lists would also agree, so this demands that the full way really finds a link behind
  // the 0xA0 blank.
  const std::string nbsp = "var x=\xA0'a.gif';";
  EXPECT_FALSE(
      CPageScanner::FindScriptLinks(nbsp.data(), static_cast<DWORD>(nbsp.size()), base, FALSE).empty())
      << "the blank class takes 0xA0";
}

// ScanScriptPattern asks this function for the kind when a pattern names none of its own.
TEST(ScriptLinkKind, ExtensionAfterTheLastSeparator) {
  // The whole extension has to match, in any case: "jp" and "jpegs" both fail. A slash or
  // backslash starts a new name, so the dot in dir.gif/page does not count, and a query spoils the
  // extension, as x.js?v=1 shows.
  const std::pair<const char*, LinkKind> cases[] = {
      {"a.GIF", K::ScriptFile},      {"x/y.jpeg", K::ScriptFile},   {"s.css", K::ScriptFile},
      {"a\\b.js", K::ScriptFile},    {"x.js?v=1", K::ScriptString}, {"dir.gif/page", K::ScriptString},
      {"page.htm", K::ScriptString}, {"noext", K::ScriptString},    {"m.swf", K::ScriptFile},
      {"a.jp", K::ScriptString},     {"a.jpegs", K::ScriptString},  {"a.", K::ScriptString},
      {"b.jS", K::ScriptFile},       {"c.j", K::ScriptString},      {"d.cssx", K::ScriptString},
  };
  for (const auto& [value, kind] : cases) EXPECT_EQ(ScriptLinkKind(value), kind) << value;
}

}  // namespace
