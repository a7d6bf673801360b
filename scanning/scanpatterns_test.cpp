#include "scanning/scanpatterns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A pattern that does not compile never matches and says nothing: every
// one of them must compile.
TEST(ScanPatterns, EveryPatternCompiles) {
  int count = 0;
  GetScanPatterns().ForEachPattern([&](const char* text, const CRegExp& re) {
    ++count;
    EXPECT_EQ(re.GetStatus(), CRegExp::Compiled) << text;
  });
  EXPECT_EQ(count, 56 + 4 + 9 + 1 + 2 + 2 + 1);
}

TEST(ScanPatterns, VariantsQuoteTheTemplateFourWays) {
  const char* t = R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[^+]?)re";
  EXPECT_EQ(std::string(CScanPatterns::ScriptVariantText(t, 0).GetText()), t);
  EXPECT_EQ(std::string(CScanPatterns::ScriptVariantText(t, 1).GetText()),
            R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*"[^"]+"[ \r\n\t\f]*[^+]?)re");
  EXPECT_EQ(std::string(CScanPatterns::ScriptVariantText(t, 2).GetText()),
            R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*\\'[^\\']+\\'[ \r\n\t\f]*[^+]?)re");
  EXPECT_EQ(std::string(CScanPatterns::ScriptVariantText(t, 3).GetText()),
            R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*\\"[^\\"]+\\"[ \r\n\t\f]*[^+]?)re");
}

// The quick looks take one string variant at a place and each pattern's
// leading literal as the only way its match can begin.
TEST(ScanPatterns, QuickLooksRestOnTheirOwnPatterns) {
  const CScanPatterns& p = GetScanPatterns();
  const auto& open = p.StringLook.Open;
  for (int v = 0; v < 4; ++v)
    for (int w = v + 1; w < 4; ++w)
      EXPECT_FALSE(open[v][0] == open[w][0] && (open[v][0] != '\\' || open[v][1] == open[w][1]))
          << "variants " << v << " and " << w << " open alike";
  for (const CStylePattern& s : p.Style) {
    EXPECT_TRUE(std::string(s.Text).rfind(s.Lead, 0) == 0 &&
                (s.Lead == std::string("url") || s.Lead == std::string("@import")))
        << s.Text;
  }
}

struct MatchCase {
  const CRegExp* re;
  const char* text;
  int last;  // MatchAt at 0: offset of the match's last character, -1 none
};

// The escapes reach the engine as the control bytes and literal characters
// they stand for.
TEST(ScanPatterns, EscapesMatchWhatTheyStandFor) {
  const CScanPatterns& p = GetScanPatterns();
  const MatchCase cases[] = {
      {&p.Style[8].Pattern, "url(\r\n\tx.gif)", 12},
      {&p.Style[8].Pattern, "url(\"x.gif\")", -1},
      {&p.Style[6].Pattern, "URL( \"x.gif\"", 11},
      {&p.Style[5].Pattern, "@import\tx.css;", 13},
      {&p.Script[0].Pattern, "window.open(\n'a.htm' ,", 21},
      {&p.Script[3 * 4].Pattern, "src='a.gif'\n", 11},
      {&p.Script[3 * 4].Pattern, "src='a.gif' +", -1},
      {&p.Script[12 * 4 + 3].Pattern, "(\\\"c.gif\\\")", 10},
      {&p.Marked, "'a.gif' ) /*nca=http://h/a.gif*/", 31},
      {&p.Marked, "'a.gif'/*nca=*/", -1},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(c.re->MatchAt(c.text, 0u), c.last) << c.text;
}

TEST(ScanPatterns, FileNamePatterns) {
  const CScanPatterns& p = GetScanPatterns();
  EXPECT_TRUE(p.FileName[0].Matches("a.htm"));
  EXPECT_FALSE(p.FileName[0].Matches("d/a.htm"));
  EXPECT_FALSE(p.FileName[0].Matches("a.htm?x"));
  EXPECT_TRUE(p.FileName[1].Matches("a.asp?x=1"));
  EXPECT_TRUE(p.FileName[2].Matches("d/a.htm"));
  EXPECT_FALSE(p.FileName[2].Matches("a.toolong"));
  EXPECT_TRUE(p.FileName[3].Matches("d/a.cgi?q"));
}

// The file-name patterns by their tables give the engine's answers: case,
// bytes above 127, extensions of one to five characters, queries, the bytes
// the name's class leaves out, and a NUL that ends the value.
TEST(ScanPatterns, FileNameTablesAgreeWithTheEngine) {
  const CScanPatterns& p = GetScanPatterns();
  const std::string values[] = {"a.htm",
                                "A.GIF",
                                "d/a.htm",
                                "a.htm?x",
                                "a.asp?x=1",
                                "a.toolong",
                                "a.c",
                                "a.cg",
                                "a.cgi5",
                                "a.cgi55",
                                "",
                                "a.",
                                ".htm",
                                "a..htm",
                                "a.htm?",
                                "a.htm?x?y",
                                "a:b.htm",
                                "a*b.htm",
                                "a\\b.htm",
                                "a|b.htm",
                                "a<b.htm",
                                "a\"b.htm",
                                "a.htm\n",
                                "m\xC3\xBC.htm",
                                "a.h\xE1m",
                                "a b.htm",
                                "a.htm ",
                                "d/a.cgi?q",
                                "?a.htm",
                                "a.ht/m",
                                std::string("a.htm\0x", 7),
                                std::string("a\0.htm", 6)};
  for (int i = 0; i < 4; ++i)
    for (const std::string& v : values)
      EXPECT_EQ(p.IsFileName(i, v.c_str(), true), p.IsFileName(i, v.c_str(), false)) << i << " " << v;
}

}  // namespace
