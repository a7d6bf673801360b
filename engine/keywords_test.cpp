/*
 * Runs keyword text through CompileKeywordPatterns and ContainsKeyword and compares the answer
 * with the expected one. A table covers single matches, each with its own freshly compiled list,
 * and two further tests cover what a list keeps between calls. The whole-word setting is used when
 * compiling and the case setting when matching, so both calls get the same properties. Changed
 * keyword text takes effect only after compiling again.
 */
#include "engine/keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CProjectProperties Keywords(const char* words, BOOL wholeWords, BOOL matchCase = FALSE) {
  CProjectProperties p;
  p.SetKeywords(words);
  p.KeywordWholeWords = wholeWords ? 1 : 0;
  p.KeywordCase = matchCase ? 1 : 0;
  return p;
}

// One row of the table. The page text is a std::string and not a char pointer, so that a row can
// hold bytes after a NUL.
struct KeywordCase {
  const char* words;
  BOOL wholeWords;
  BOOL matchCase;
  std::string text;
  BOOL found;
};

// googletest finds this by argument-dependent lookup and prints a failing row through it; without
// it the report would show the raw bytes of the struct.
void PrintTo(const KeywordCase& c, std::ostream* os) {
  *os << "'" << c.words << "' in '" << c.text << "'" << (c.wholeWords ? " whole" : "")
      << (c.matchCase ? " case" : "");
}

class KeywordMatch : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordMatch, Found) {
  const KeywordCase& c = GetParam();
  CProjectProperties props = Keywords(c.words, c.wholeWords, c.matchCase);
  CVector<CPatternItem> patterns;
  CompileKeywordPatterns(patterns, props);
  // The length is passed along so that the bytes after an inner NUL belong to the text too; the
  // cut at the NUL is then left to ContainsKeyword.
  CByteString text(c.text.data(), static_cast<int>(c.text.size()));
  EXPECT_EQ(ContainsKeyword(patterns, text, props), c.found);
}

// Arrays, so that sizeof counts past the inner NUL: this one is 14 bytes, and the rows subtract 1
// for the closing NUL, leaving 13.
constexpr char kNulInside[] = "spider\0 after";
constexpr char kWordAfterNul[] = "before\0 spider";

// ContainsKeyword puts a line feed at both ends, so "spider" alone is searched as "\nspider\n" and
// passes as a whole word. The "?pider" and "word+" rows guard the other side of that: the added
// line feeds must not satisfy a wildcard.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordMatch,
    ::testing::Values(
        // Whole words: a non-letter before, neither letter nor digit after.
        KeywordCase{"spider", TRUE, FALSE, "a spider. b", TRUE},
        KeywordCase{"spider", TRUE, FALSE, "many spiders here", FALSE},
        KeywordCase{"spider", TRUE, FALSE, "spider at the start", TRUE},
        KeywordCase{"spider", TRUE, FALSE, "ends with a spider", TRUE},
        KeywordCase{"spider", TRUE, FALSE, "spider", TRUE},
        KeywordCase{"spider", TRUE, FALSE, "line\nspider\nline", TRUE},
        KeywordCase{"web", TRUE, FALSE, "web2 pages", FALSE},
        KeywordCase{"web", TRUE, FALSE, "2web pages", TRUE},
        KeywordCase{"web*", TRUE, FALSE, "webbing", FALSE},
        KeywordCase{"web*", TRUE, FALSE, "the web.", TRUE},
        // Without whole words the keyword is searched anywhere.
        KeywordCase{"web*", FALSE, FALSE, "webbing", TRUE},
        KeywordCase{"spider", FALSE, FALSE, "many spiders here", TRUE},
        KeywordCase{"cat; dog", FALSE, FALSE, "a hotdog", TRUE},
        KeywordCase{"cat; dog", TRUE, FALSE, "a hotdog", FALSE},
        KeywordCase{"sp?der", FALSE, FALSE, "a spyder", TRUE},
        KeywordCase{"net+work", FALSE, FALSE, "a net work", TRUE},
        KeywordCase{"net+work", FALSE, FALSE, "a net+work", TRUE},
        // The ends of the text are no characters a wildcard could take.
        KeywordCase{"?pider", FALSE, FALSE, "pider", FALSE},
        KeywordCase{"word+", FALSE, FALSE, "a word", FALSE}, KeywordCase{"a*z", FALSE, FALSE, "a\nz", FALSE},
        // Case.
        KeywordCase{"Spider", FALSE, TRUE, "a spider", FALSE},
        KeywordCase{"Spider", FALSE, TRUE, "a Spider", TRUE},
        KeywordCase{"Spider", FALSE, FALSE, "a SPIDER", TRUE},
        // The text ends at its first NUL.
        KeywordCase{"spider", TRUE, FALSE, std::string(kNulInside, sizeof kNulInside - 1), TRUE},
        KeywordCase{"spider", FALSE, FALSE, std::string(kWordAfterNul, sizeof kWordAfterNul - 1), FALSE},
        // No keywords find nothing; a lone star finds everything.
        KeywordCase{"", FALSE, FALSE, "anything", FALSE}, KeywordCase{" ; ;", TRUE, FALSE, "anything", FALSE},
        KeywordCase{"*", TRUE, FALSE, "", TRUE}));

// The list is compiled once and matched three times. Switching back to 1 at the end shows that an
// earlier match without regard to case leaves nothing behind in the patterns.
TEST(KeywordPatterns, CaseFlagFollowsTheSettingAtEachTest) {
  CProjectProperties props = Keywords("Spider", FALSE, TRUE);
  CVector<CPatternItem> patterns;
  ASSERT_EQ(CompileKeywordPatterns(patterns, props), 1);
  EXPECT_FALSE(ContainsKeyword(patterns, "a spider", props));
  props.KeywordCase = 0;
  EXPECT_TRUE(ContainsKeyword(patterns, "a spider", props));
  props.KeywordCase = 1;
  EXPECT_FALSE(ContainsKeyword(patterns, "a spider", props));
}

TEST(KeywordPatterns, RebuiltFromScratchAndFailuresReported) {
  std::string tooLong(300, 'k');
  // The 300-letter keyword stands between two good ones, so the test also shows that a rejected
  // pattern does not stop the ones after it.
  CProjectProperties props = Keywords(("alpha; " + tooLong + "; beta").c_str(), FALSE);
  CVector<CPatternItem> patterns;
  CByteString rejected;
  EXPECT_EQ(CompileKeywordPatterns(patterns, props, &rejected), 3);
  EXPECT_EQ(std::string(rejected.GetText()), tooLong);
  EXPECT_FALSE(ContainsKeyword(patterns, CByteString(tooLong.c_str()), props));
  EXPECT_TRUE(ContainsKeyword(patterns, "beta", props));
  props.SetKeywords("gamma");
  // Count 1 and no match for the old words show that the list was emptied first; appending would
  // have given 4.
  EXPECT_EQ(CompileKeywordPatterns(patterns, props), 1);
  EXPECT_FALSE(ContainsKeyword(patterns, "alpha beta", props));
}

}  // namespace
