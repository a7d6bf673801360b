#include "scanning/scantext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string All(CScanText& t) {
  CByteString s;
  t.Store(s);
  return s.IsEmpty() ? std::string() : std::string(s.PtrAt(0), s.GetSize());
}

// Edits anywhere, in any order, against a plain string doing the same.
TEST(ScanText, EditsAgreeWithAPlainString) {
  std::mt19937 rng(12345);
  std::string model = "<a href=x.htm>text</a>";
  CScanText t;
  t.Load(CByteString(model.c_str()));
  for (int step = 0; step < 3000; ++step) {
    const unsigned size = static_cast<unsigned>(model.size());
    const unsigned p = rng() % (size + 1);
    const unsigned old = std::min<unsigned>(rng() % 6, size - p);
    std::string text(rng() % (step % 100 == 0 ? 9000 : 12), static_cast<char>('a' + step % 26));
    t.Replace(p, old, text.data(), static_cast<UINT>(text.size()));
    model.replace(p, old, text);
    ASSERT_EQ(t.GetSize(), model.size());
    const unsigned q = rng() % (static_cast<unsigned>(model.size()) + 1);
    ASSERT_EQ(std::string(t.From(q)), model.substr(q)) << step;
    ASSERT_EQ(t.At(q), q < model.size() ? model[q] : 0);
    // Comparisons and copies of a few bytes there, wherever the gap lies.
    const std::string piece = model.substr(q, 1 + rng() % 5);
    std::string upper = piece;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(t.StartsWithAt(q, piece.c_str(), FALSE), !piece.empty()) << step;
    ASSERT_TRUE(t.StartsWithAt(q, upper.c_str(), TRUE) || piece.empty()) << step;
    ASSERT_EQ(t.StartsWithAt(q, (piece + "!").c_str(), FALSE), false) << step;
    CByteString copy("stale");
    t.CopyTo(q, static_cast<UINT>(piece.size()), copy);
    ASSERT_EQ(std::string(copy.GetText()), piece) << step;
  }
  EXPECT_EQ(All(t), model);
}

TEST(ScanText, SearchesSeeAcrossTheGap) {
  CScanText t;
  t.Load(CByteString("<!-- a --> <b>"));
  t.Replace(6, 0, "x", 1);  // the gap now splits the text
  EXPECT_EQ(t.Find("-->", 0, 100, FALSE), 8);
  EXPECT_EQ(t.Find("<B>", 0, 100, TRUE), 12);
  EXPECT_EQ(t.Find("<b>", 0, 12, FALSE), -1);  // may begin only before 12
  EXPECT_EQ(t.FindBackward("a", 20, 0, FALSE), 5);
  EXPECT_EQ(t.FindBackward("<!", 20, 1, FALSE), -1);
  EXPECT_EQ(t.FindChar('>', 0, 100), 10);
  EXPECT_FALSE(t.StartsWithAt(5, "AX", FALSE));
  EXPECT_TRUE(t.StartsWithAt(5, "AX", TRUE));
  EXPECT_EQ(std::string(t.Mid(4, 6).GetText()), " ax --");
  EXPECT_EQ(t.At(100), 0);
}

// Every window of a short text, with the gap at every place: a bounded
// search answers from its window alone.
TEST(ScanText, BoundedSearchesAnswerFromTheirWindow) {
  const std::string text = "a>b'c>>d'";
  for (UINT gap = 0; gap <= text.size(); ++gap) {
    CScanText t;
    t.Load(CByteString(text.c_str()));
    t.Replace(gap, 1, text.c_str() + std::min<size_t>(gap, text.size() - 1), gap < text.size() ? 1 : 0);
    ASSERT_EQ(All(t), text);
    for (UINT from = 0; from <= text.size(); ++from) {
      for (UINT to = from; to <= text.size(); ++to) {
        for (const char c : {'>', '\'', 'z'}) {
          const size_t hit = text.find(c, from);
          const int want = hit != std::string::npos && hit < to ? static_cast<int>(hit) : -1;
          ASSERT_EQ(t.FindChar(c, from, to), want) << gap << " " << from << " " << to << " " << c;
        }
        const size_t two = text.find(">>", from);
        const int want = two != std::string::npos && two < to ? static_cast<int>(two) : -1;
        ASSERT_EQ(t.Find(">>", from, to, FALSE), want) << gap << " " << from << " " << to;
      }
    }
  }
}

TEST(ScanText, EmptyText) {
  CScanText t;
  t.Load(CByteString());
  EXPECT_STREQ(t.From(0), "");
  t.Insert(0, "ab", 2);
  EXPECT_EQ(All(t), "ab");
}

}  // namespace
