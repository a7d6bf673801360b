#include "scanning/fastpattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanning/scanpatterns.h"

namespace {

// Every offset of every text, the tables against the engine.
void ExpectSameMatches(const CRegExp& re, const std::vector<std::string>& texts, const char* pattern) {
  const CFastPattern fast(re);
  for (const std::string& t : texts) {
    for (std::size_t o = 0; o <= t.size() + 1; ++o) {
      ASSERT_EQ(fast.MatchAt(t.data(), t.size(), o), re.MatchAt(t.data(), t.size(), o))
          << pattern << " in \"" << t << "\" at " << o;
    }
  }
}

TEST(FastPattern, EveryScannerPatternIsTabled) {
  const CScanPatterns& p = GetScanPatterns();
  for (const CScriptPattern& s : p.Script) EXPECT_TRUE(s.Fast.IsTabled()) << s.Text.GetText();
  for (const CStylePattern& s : p.Style) EXPECT_TRUE(s.Fast.IsTabled()) << s.Text;
  EXPECT_TRUE(p.MarkedFast.IsTabled());
}

// Closures that must give back characters, a '?' decided by the character
// at hand, anchors, classes that fold case and hold bytes above 127 when
// they name them, literals written behind the end-anchor byte, a NUL
// and a line feed in the text.
TEST(FastPattern, MatchesAsTheEngineDoes) {
  const std::vector<std::string> texts = {"aaab",
                                          "aab",
                                          "ab",
                                          "xxy",
                                          "xy",
                                          "AbC",
                                          "a\nc",
                                          "abcde",
                                          "ddde",
                                          "'x'y'",
                                          "\xA7q\xA7",
                                          std::string("a\0b", 3),
                                          "\xAA\xAA"
                                          "b",
                                          "url( \"a\" )",
                                          "\xE1\xC1 ab",
                                          "ab\n",
                                          "q\xA0\xA0'z'"};
  const char* const patterns[] = {
      "a*ab",          "a+a",         "x?xy",      "[^']+'",
      "^ab",           "ab$",         "a.c",       R"(\x41b)",
      "[a-c]+d*e?",    "d*e",         R"(\xAA+b)", "[A-Z]+",
      "'[^']*'",       "b?$",         "a[ ]*b",    "[ \t]*'[^']+'[ \t]*[^+]?",
      "[\xA0-\xFF]+a", "'[^'\xE1]*'", "[\\xC1]",
  };
  for (const char* pattern : patterns) {
    for (BOOL noCase : {TRUE, FALSE}) {
      const CRegExp re(pattern, noCase);
      ASSERT_EQ(re.GetStatus(), CRegExp::Compiled) << pattern;
      ExpectSameMatches(re, texts, pattern);
    }
  }
}

TEST(FastPattern, ScannerPatternsMatchAsTheEngineDoes) {
  const std::vector<std::string> texts = {
      "window.open('a.htm', 'w'); location = \"b.htm\"; img.src = 'c.gif';\n",
      "x = ' http://h/p.htm' ; y = 'f.php?a=1' ; MM_swapImage('i','','s.gif',1)",
      "document.write('<img src=\\'i.gif\\'>'); w=\"a.bcdef\"",
      "background: url( \"t.png\" ); @import url(s.css); @import 'x.css'; url('')",
      "'v.gif' /*nca=http://h/v.gif*/ \"w\" ) /*nca=http://h/w*/ 'z'/*NCA=q*/",
  };
  const CScanPatterns& p = GetScanPatterns();
  for (const CScriptPattern& s : p.Script) ExpectSameMatches(s.Pattern, texts, s.Text.GetText());
  for (const CStylePattern& s : p.Style) ExpectSameMatches(s.Pattern, texts, s.Text);
  ExpectSameMatches(p.Marked, texts, "marker");
}

// Closures over the same bytes one after another give back characters in
// every split of a long run before they fail: past a linear budget the
// breadth-first run must answer (without it this test does not end).
TEST(FastPattern, PatternsThatGiveBackMuchStillMatchAsTheEngineDoes) {
  const std::string blanks(3000, ' ');
  struct Case {
    const char* pattern;
    std::string text;
  };
  const Case cases[] = {
      {"[ ]*[ ]*[ ]*x", blanks},
      {"[ ]*[ ]*[ ]*x", blanks + "x"},
      {" +[ \t]*[^x]+ *y", blanks + "zz"},
      {"a*[ ]*[ ]+ *$", "aaa" + blanks + "\n"},
  };
  for (const Case& c : cases) {
    const CRegExp re(c.pattern);
    ASSERT_EQ(re.GetStatus(), CRegExp::Compiled) << c.pattern;
    const CFastPattern fast(re);
    for (std::size_t o : {std::size_t{0}, std::size_t{1}, c.text.size() / 2})
      EXPECT_EQ(fast.MatchAt(c.text.data(), c.text.size(), o), re.MatchAt(c.text.data(), c.text.size(), o))
          << c.pattern << " at " << o;
  }
}

TEST(FastPattern, PatternsItCannotTableGoToTheEngine) {
  std::string longer;
  for (int i = 0; i < CFastPattern::MostItems + 1; ++i) longer += 'a';
  const CRegExp re(longer.c_str());
  const CFastPattern fast(re);
  EXPECT_FALSE(fast.IsTabled());
  EXPECT_EQ(fast.MatchAt(longer.data(), longer.size(), 0), static_cast<int>(longer.size()) - 1);
  const CRegExp broken("*a");
  EXPECT_EQ(CFastPattern(broken).MatchAt("a", 1, 0), -1);
}

}  // namespace
