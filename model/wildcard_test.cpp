#include "model/wildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A star's expression: printable ASCII and every byte above 127.
#define STAR "[ -~\x80-\xFF]*"

struct TranslateCase {
  const char* piece;
  WildcardEnds ends;
  BOOL wholeWords;
  const char* expression;
};

class Translate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translate, Expression) {
  const TranslateCase& c = GetParam();
  EXPECT_EQ(std::string(TranslateWildcard(c.piece, c.ends, c.wholeWords).GetText()), c.expression) << c.piece;
}

INSTANTIATE_TEST_SUITE_P(Cases, Translate,
                         ::testing::Values(
                             // Start-anchored lists (inclusions, aliases, excluded addresses).
                             TranslateCase{"www.x.com", WildcardEnds::Start, FALSE, "^www\\.x\\.com"},
                             TranslateCase{"http://*.x.com/*", WildcardEnds::Start, FALSE,
                                           "^http://" STAR "\\.x\\.com/" STAR},
                             TranslateCase{"a?c", WildcardEnds::Start, FALSE, "^a.c"},
                             TranslateCase{"a+b", WildcardEnds::Start, FALSE, "^a[ +]b"},
                             // '?' becomes '.' after the dots were escaped, so it stays a wildcard.
                             TranslateCase{"?.htm", WildcardEnds::Start, FALSE, "^.\\.htm"},
                             // Both ends (excluded names, file types).
                             TranslateCase{"*.gif", WildcardEnds::Both, FALSE, "\\.gif$"},
                             TranslateCase{"index.htm", WildcardEnds::Both, FALSE, "^index\\.htm$"},
                             TranslateCase{"page*", WildcardEnds::Both, FALSE, "^page"},
                             TranslateCase{"*.htm*", WildcardEnds::Both, FALSE, "\\.htm"},
                             TranslateCase{"a*b", WildcardEnds::Both, FALSE, "^a" STAR "b$"},
                             // Free (keywords).
                             TranslateCase{"net*", WildcardEnds::Free, FALSE, "net"},
                             TranslateCase{"*net*", WildcardEnds::Free, FALSE, "net"},
                             TranslateCase{"net*", WildcardEnds::Free, TRUE, "[^a-zA-Z]net[^0-9a-zA-Z]"},
                             TranslateCase{"a.b", WildcardEnds::Free, FALSE, "a\\.b"},
                             // Stars alone match everything in every list.
                             TranslateCase{"*", WildcardEnds::Both, FALSE, "^"},
                             TranslateCase{"**", WildcardEnds::Both, FALSE, "^"},
                             TranslateCase{"*", WildcardEnds::Start, FALSE, "^"},
                             TranslateCase{"*", WildcardEnds::Free, TRUE, "^"},
                             // Other characters keep their meaning in the expression language.
                             TranslateCase{"[ab]x", WildcardEnds::Both, FALSE, "^[ab]x$"}));

struct MatchCase {
  const char* text;  // the list text
  WildcardList kind;
  BOOL wholeWords;
  const char* subject;
  BOOL matches;
};

class ListMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListMatch, MatchName) {
  const MatchCase& c = GetParam();
  CVector<CPatternItem> list;
  AppendWildcardItems(list, c.text, c.kind, 0, 0, c.wholeWords);
  EXPECT_EQ(MatchesAny(list, c.subject), c.matches) << c.text << " against " << c.subject;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListMatch,
    ::testing::Values(
        // A lone star matches every name, also one without a dot and an
        // empty one (a dot is appended to both).
        MatchCase{"*", WildcardList::ExcludedNames, FALSE, "anything.gif", TRUE},
        MatchCase{"*", WildcardList::ExcludedNames, FALSE, "README", TRUE},
        MatchCase{"*", WildcardList::ExcludedNames, FALSE, "", TRUE},
        MatchCase{"*", WildcardList::FileTypes, FALSE, "a.b.c", TRUE},
        MatchCase{"*", WildcardList::Keywords, TRUE, "any page text", TRUE},
        MatchCase{"*", WildcardList::Inclusions, FALSE, "http://h/x", TRUE},
        // Both ends.
        MatchCase{"*.gif", WildcardList::ExcludedNames, FALSE, "x.GIF", TRUE},
        MatchCase{"*.gif", WildcardList::ExcludedNames, FALSE, "x.gifs", FALSE},
        MatchCase{"index.htm", WildcardList::ExcludedNames, FALSE, "myindex.htm", FALSE},
        MatchCase{"*.htm*", WildcardList::FileTypes, FALSE, "a.html", TRUE},
        MatchCase{"*.htm*", WildcardList::FileTypes, FALSE, "a.txt", FALSE},
        // A name without a dot is matched with one appended.
        MatchCase{"readme.", WildcardList::ExcludedNames, FALSE, "readme", TRUE},
        MatchCase{"readme*", WildcardList::ExcludedNames, FALSE, "readme", TRUE},
        // Start-anchored lists.
        MatchCase{"http://www.x.com/", WildcardList::ExcludedAddresses, FALSE, "http://www.x.com/a/b.htm",
                  TRUE},
        MatchCase{"www.x.com", WildcardList::ExcludedAddresses, FALSE, "http://www.x.com/", FALSE},
        MatchCase{"*.x.com", WildcardList::Aliases, FALSE, "mirror.x.com", TRUE},
        MatchCase{"*.x.com", WildcardList::Aliases, FALSE, "x.com.evil.test", FALSE},
        // '+' matches a plus or a space.
        MatchCase{"a+b.htm", WildcardList::ExcludedNames, FALSE, "a+b.htm", TRUE},
        MatchCase{"a+b.htm", WildcardList::ExcludedNames, FALSE, "a b.htm", TRUE},
        MatchCase{"a+b.htm", WildcardList::ExcludedNames, FALSE, "aab.htm", FALSE},
        // The appended dot defeats an end anchor: "a+b" alone is never a name.
        MatchCase{"a+b", WildcardList::ExcludedNames, FALSE, "a+b", FALSE},
        // '?' is one character.
        MatchCase{"a?c.htm", WildcardList::ExcludedNames, FALSE, "abc.htm", TRUE},
        MatchCase{"a?c.htm", WildcardList::ExcludedNames, FALSE, "ac.htm", FALSE},
        // A star takes the bytes of 8-bit and UTF-8 text too, all of
        // them (0x82 and 0xFF as well as 0xA9), and '?' takes one byte.
        MatchCase{"a*b.htm", WildcardList::ExcludedNames, FALSE, "a\xC3\xA9\xE2\x82\xAC\xFF b.htm", TRUE},
        MatchCase{"http://h/*.htm", WildcardList::Inclusions, FALSE, "http://h/\xE2\x82\xAC.htm", TRUE},
        MatchCase{"a*z", WildcardList::Keywords, FALSE, "a \xE2\x80\x94 z", TRUE},
        MatchCase{"caf?.htm", WildcardList::ExcludedNames, FALSE, "caf\xE9.htm", TRUE},
        // Keywords, with and without whole words.
        MatchCase{"web*", WildcardList::Keywords, FALSE, "webbing", TRUE},
        MatchCase{"web*", WildcardList::Keywords, TRUE, "webbing", FALSE},
        MatchCase{"spider", WildcardList::Keywords, TRUE, "a spider.", TRUE},
        MatchCase{"spider", WildcardList::Keywords, TRUE, "spiders", FALSE},
        MatchCase{"spider", WildcardList::Keywords, TRUE, "spider is first", FALSE},
        // An empty list matches nothing.
        MatchCase{"", WildcardList::ExcludedNames, FALSE, "x.gif", FALSE},
        MatchCase{" ; ;", WildcardList::ExcludedNames, FALSE, "x.gif", FALSE}));

struct SplitCase {
  const char* text;
  WildcardList kind;
  std::vector<std::string> expressions;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

// Which characters separate pieces in each list, and that spaces (only
// spaces) are trimmed from the ends of each piece.
TEST_P(Split, Pieces) {
  const SplitCase& c = GetParam();
  CVector<CPatternItem> list;
  int n = AppendWildcardItems(list, c.text, c.kind);
  ASSERT_EQ(static_cast<size_t>(n), c.expressions.size()) << c.text;
  ASSERT_EQ(list.GetSize(), c.expressions.size());
  for (UINT i = 0; i < list.GetSize(); ++i) {
    CRegExp expected(c.expressions[i].c_str());
    // Same compiled program means the same expression.
    ASSERT_TRUE(list[i].IsCompiled()) << c.expressions[i];
    EXPECT_EQ(std::memcmp(list[i].Pattern.GetProgram(), expected.GetProgram(), CRegExp::ProgramSize), 0)
        << c.text << " item " << i << " expected " << c.expressions[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"a.htm; b.htm", WildcardList::Inclusions, {"^a\\.htm", "^b\\.htm"}},
                      SplitCase{"a\r\nb\tc;d", WildcardList::Inclusions, {"^a", "^b", "^c", "^d"}},
                      SplitCase{"a\tb", WildcardList::Aliases, {"^a", "^b"}},
                      // Addresses are one per line: ';' and TAB belong to the pattern.
                      SplitCase{"a;b\r\nc\td", WildcardList::ExcludedAddresses, {"^a;b", "^c\td"}},
                      // Names and keywords split at ';' only.
                      SplitCase{"a b;\tc", WildcardList::ExcludedNames, {"^a b$", "^\tc$"}},
                      SplitCase{"  x ; y*  ", WildcardList::Keywords, {"x", "y"}},
                      SplitCase{" ;  ;\r\n", WildcardList::Inclusions, {}}));

TEST(WildcardLists, CompileEmptiesTheListFirstAndCountsItems) {
  CVector<CPatternItem> list;
  EXPECT_EQ(CompileWildcardList(list, "a;b;c"), 3);
  EXPECT_EQ(CompileWildcardList(list, "x"), 1);
  ASSERT_EQ(list.GetSize(), 1u);
  EXPECT_TRUE(list[0].MatchName("xy.htm"));
  EXPECT_EQ(CompileWildcardList(list, " ; \t"), 0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(CompileExcludedNames(list, "*.gif;*.jpg"), 2);
  EXPECT_EQ(CompileExcludedAddresses(list, "http://a/\r\nhttp://b/"), 2);
  EXPECT_EQ(CompileKeywords(list, "one;two;three", FALSE), 3);
}

TEST(WildcardLists, PieceTooLongForTheProgramIsKeptAndReported) {
  std::string tooLong(300, 'a');
  std::string text = "good.htm;" + tooLong + ";also.htm";
  CVector<CPatternItem> list;
  CByteString rejected;
  EXPECT_EQ(CompileWildcardList(list, text.c_str(), &rejected), 3);
  ASSERT_EQ(list.GetSize(), 3u);
  EXPECT_TRUE(list[0].IsCompiled());
  EXPECT_FALSE(list[1].IsCompiled());
  EXPECT_FALSE(list[1].MatchName((tooLong + ".htm").c_str()));
  EXPECT_TRUE(list[2].IsCompiled());
  ASSERT_EQ(rejected.CountItems(), 1u);
  EXPECT_EQ(std::string(rejected.GetMultiItem(0)), tooLong);
  // Without a report the items are the same.
  CVector<CPatternItem> quiet;
  EXPECT_EQ(CompileWildcardList(quiet, text.c_str()), 3);
  EXPECT_FALSE(quiet[1].IsCompiled());
}

TEST(WildcardLists, FileTypeCategories) {
  CVector<CPatternItem> list;
  EXPECT_EQ(AppendFileTypeCategory(list, "Images\t*.gif;*.jpg", 1, 2), 2);
  EXPECT_EQ(AppendFileTypeCategory(list, "No tab *.zip", 0, 0), 0);
  EXPECT_EQ(AppendFileTypeCategory(list, "Empty\t", 0, 0), 0);
  EXPECT_EQ(AppendFileTypeCategory(list, nullptr, 0, 0), 0);
  // Sizes far beyond 4 GB are held at the 32-bit limit instead of wrapping.
  EXPECT_EQ(AppendFileTypeCategory(list, "Huge\t*.iso", 0, 0x00500000), 1);
  ASSERT_EQ(list.GetSize(), 3u);
  EXPECT_EQ(list[0].MinSize, 1024u);
  EXPECT_EQ(list[0].MaxSize, 2048u);
  EXPECT_EQ(list[1].MaxSize, 2048u);
  EXPECT_EQ(list[2].MaxSize, 0xFFFFFFFFu);
  EXPECT_TRUE(list[1].MatchName("photo.JPG"));
  EXPECT_EQ(KilobytesToBytes(4194303), 4294966272u);
  EXPECT_EQ(KilobytesToBytes(4194304), 0xFFFFFFFFu);
}

TEST(WildcardLists, CopiedListsMatchIndependently) {
  CVector<CPatternItem> list;
  CompileWildcardList(list, "a*");
  CVector<CPatternItem> copy(list);
  CompileWildcardList(list, "b*");
  EXPECT_TRUE(copy[0].MatchName("abc"));
  EXPECT_FALSE(list[0].MatchName("abc"));
}

}  // namespace
