#include "foundation/keyword.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LookupCase {
  const char* text;
  int word;
  int read;
};

void ExpectLookups(const CKeywordTable& table, const std::vector<LookupCase>& cases) {
  for (const LookupCase& c : cases) {
    int read = -1;
    EXPECT_EQ(table.Lookup(c.text, &read), c.word) << (c.text ? c.text : "(null)");
    if (c.read >= 0) {
      EXPECT_EQ(read, c.read) << c.text;
    }
    EXPECT_EQ(table.Contains(c.text), c.word != -1 ? TRUE : FALSE);
  }
}

TEST(KeywordTable, LookupsIgnoringCase) {
  const CKeywordTable table(FALSE, "jpg,jpeg,gif", ',');
  ExpectLookups(table, {{"JPG", 0, 3},
                        {"jpeg", 1, 4},
                        {"gif", 2, 3},
                        {"jp", -1, 2},
                        {"jpgx", -1, 4},  // the whole run of letters and digits must be a word
                        {"jpg?", 0, 3},
                        {"jpg.htm", 0, 3},
                        {"gifs and", -1, 4},
                        {"", -1, 0},
                        {nullptr, -1, 0}});
}

TEST(KeywordTable, EmptyAndRepeatedWords) {
  ExpectLookups(CKeywordTable(FALSE, "a,,b", ','), {{"a", 0, -1}, {"-x", 1, 0}, {"b", 2, -1}, {"c", -1, -1}});
  ExpectLookups(CKeywordTable(FALSE, ",a", ','), {{".", 0, -1}, {"a", 1, -1}});
  ExpectLookups(CKeywordTable(FALSE, "a,", ','),
                {{".", -1, -1}, {"a", 0, -1}});                     // nothing after the last ','
  ExpectLookups(CKeywordTable(FALSE, "x,x", ','), {{"x", 1, -1}});  // the last one's number
  ExpectLookups(CKeywordTable(FALSE, nullptr, ','), {{"x", -1, 1}, {"", -1, 0}});
  EXPECT_EQ(CKeywordTable(FALSE, nullptr, ',').GetEntries().GetSize(), 0u);
}

TEST(KeywordTable, CaseSensitive) {
  const CKeywordTable table(TRUE, "Abc,abc", ',');
  ExpectLookups(table, {{"abc", 1, 3}, {"Abc", 0, 3}, {"ABC", -1, 3}});
}

TEST(KeywordTable, NodeLayout) {
  const CKeywordTable table(TRUE, "ab", ',');
  const CVector<WORD>& e = table.GetEntries();
  const short expected[] = {-1, 'a', -1, 'b', -2, 0};  // root, child, leaf
  ASSERT_EQ(e.GetSize(), 6u);
  for (UINT i = 0; i < 6; ++i) EXPECT_EQ(static_cast<short>(*e.GetAt(i)), expected[i]) << i;

  const CKeywordTable ranged(TRUE, "ac,b", ',');
  const CVector<WORD>& r = ranged.GetEntries();
  // root: terminal, first 'a', range 1, slot for 'b'; then a's node and c's leaf; then b's leaf
  const short layout[] = {-1, 'a', 1, 8, -1, 'c', -2, 0, -3, 0};
  ASSERT_EQ(r.GetSize(), 10u);
  for (UINT i = 0; i < 10; ++i) EXPECT_EQ(static_cast<short>(*r.GetAt(i)), layout[i]) << i;
}

// Lookups that leave a node without a range through a character above its
// first one end there, instead of reading slots the node does not have.
TEST(KeywordTable, NonPageExtensionList) {
  const char* list =
      "jpg,jpeg,gif,png,pdf,css,js,wav,mid,midi,mp2,mp3,mp4,avi,divx,mpg,mpeg,mov,qt,rm,ram,rpm,wma,wmv,asf,"
      "asx,map,"
      "class,zip,lzh,cab,jar,sit,rar";
  const CKeywordTable table(FALSE, list, ',');
  std::vector<std::string> words;
  std::string w;
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == 0) {
      words.push_back(w);
      w.clear();
      if (*p == 0) break;
    } else {
      w += *p;
    }
  }
  ASSERT_EQ(words.size(), 34u);
  for (size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(table.Lookup(words[i].c_str()), static_cast<int>(i)) << words[i];
  ExpectLookups(table, {{"jpex", -1, 4},
                        {"midx", -1, 4},
                        {"mpex", -1, 4},
                        {"mp", -1, 2},
                        {"mp34", -1, 4},
                        {"MP3.x", 11, 3},
                        {"zipz", -1, 4},
                        {"rarx", -1, 4},
                        {"sitz9", -1, 5}});
  // Here 'b' has only the child 'a': reading a slot for the second 'b'
  // would land on another node and report the word "a".
  ExpectLookups(CKeywordTable(FALSE, "a,ad,ad,ba", ','),
                {{"bba", -1, 3}, {"a", 0, 1}, {"ad", 2, 2}, {"ba", 3, 2}});
}

TEST(KeywordTable, WholeCharacterRange) {
  std::string list;
  for (int c = 1; c < 256; ++c) {
    if (c == ',') continue;
    if (!list.empty()) list += ',';
    list += static_cast<char>(c);
    list += static_cast<char>(c);
  }
  const CKeywordTable table(TRUE, list.c_str(), ',');
  int number = 0;
  for (int c = 1; c < 256; ++c) {
    if (c == ',') continue;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const char text[] = {static_cast<char>(c), static_cast<char>(c), 0};
    EXPECT_EQ(table.Lookup(text), alnum ? number : -1) << c;  // only letters and digits can be found
    ++number;
  }
}

}  // namespace
