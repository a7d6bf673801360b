/*
 * Checks CIdPairSet against std::set, which serves as the model for order and contents. The first
 * test gives both the same pseudo-random pairs, compares what each call returns, and walks the
 * whole set after each phase. The second builds one long run of equal first values and removes it
 * in a single call from between two neighbours.
 */
#include "foundation/sortedblocks.h"

#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Model = std::set<std::pair<DWORD, DWORD>>;

void ExpectSame(const CIdPairSet& set, const Model& model, const char* when) {
  // ASSERT_EQ leaves only this helper, so the calling test goes on after a size mismatch.
  ASSERT_EQ(set.GetSize(), model.size()) << when;
  std::vector<std::pair<DWORD, DWORD>> seen;
  set.ForEach([&](const CIdPair& p) { seen.emplace_back(p.first, p.second); });
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), model.begin(), model.end()))
      << when << ": order or contents";
}

TEST(IdPairSet, KeepsTheOrderOfASetThroughSplitsAndEmptiedBlocks) {
  CIdPairSet set;
  Model model;
  std::mt19937 rng(7);
  // Few first values, so that runs span several blocks; enough pairs that
  // blocks split, then most removed again so that blocks empty.
  for (int i = 0; i < 6000; ++i) {
    // There are 5 * 3000 = 15000 possible pairs, so 6000 draws repeat some, and for those Insert
    // must return zero just as emplace reports false.
    CIdPair p(rng() % 5, rng() % 3000);
    EXPECT_EQ(set.Insert(p) != 0, model.emplace(p.first, p.second).second);
  }
  ExpectSame(set, model, "after inserting");
  for (int i = 0; i < 5000; ++i) {
    CIdPair p(rng() % 5, rng() % 3000);
    EXPECT_EQ(set.Remove(p) != 0, model.erase({p.first, p.second}) == 1);
  }
  ExpectSame(set, model, "after removing");
  // The draws give first values 0 to 4, so 5 checks a value that has no run at all.
  for (DWORD first = 0; first < 6; ++first) {
    std::vector<DWORD> expected;
    for (const auto& [f, s] : model)
      if (f == first) expected.push_back(s);
    CVector<DWORD> seconds = set.GetSeconds(first);
    EXPECT_TRUE(std::equal(seconds.begin(), seconds.end(), expected.begin(), expected.end())) << first;
    EXPECT_EQ(set.HasFirst(first) != 0, !expected.empty()) << first;
  }
  EXPECT_FALSE(set.Contains(CIdPair(9, 9)));
}

TEST(IdPairSet, RemovesTheWholeRunOfOneFirstValue) {
  CIdPairSet set;
  for (DWORD s = 0; s < 1000; ++s) set.Insert(CIdPair(2, s));  // spans several blocks
  set.Insert(CIdPair(1, 5));
  set.Insert(CIdPair(3, 0));
  EXPECT_EQ(set.RemoveFirst(2), 1000u);
  EXPECT_EQ(set.RemoveFirst(2), 0u);
  EXPECT_EQ(set.GetSize(), 2u);
  EXPECT_TRUE(set.Contains(CIdPair(1, 5)));
  EXPECT_TRUE(set.Contains(CIdPair(3, 0)));
  EXPECT_FALSE(set.HasFirst(2));
  set.RemoveAll();
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_TRUE(set.Insert(CIdPair(0, 0)));
}

}  // namespace
