#include "foundation/sortedblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Element numbers index a table of keys; the blocks keep the numbers in
// key order. Each case inserts keys in one order and checks the result
// against a plain sort.
struct OrderCase {
  const char* name;
  std::vector<DWORD> (*keys)();
};

std::vector<DWORD> Ascending() {
  std::vector<DWORD> k(30000);
  for (DWORD i = 0; i < k.size(); ++i) k[i] = i * 2;
  return k;
}
std::vector<DWORD> Descending() {
  std::vector<DWORD> k = Ascending();
  std::reverse(k.begin(), k.end());
  return k;
}
std::vector<DWORD> Random() {
  std::vector<DWORD> k = Ascending();
  std::shuffle(k.begin(), k.end(), std::mt19937(7));
  return k;
}
// Runs of additions at a few fixed spots, as new addresses of several hosts
// arrive at the end of each host's range.
std::vector<DWORD> GroupEnds() {
  std::vector<DWORD> k;
  std::mt19937 rng(3);
  DWORD next[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 40000; ++i) {
    DWORD group = rng() % 5;
    k.push_back(group * 100000 + 2 * next[group]++);
  }
  return k;
}

class SortedBlocksOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SortedBlocksOrder, KeepsKeyOrderAndFindsEveryKey) {
  std::vector<DWORD> keys = GetParam().keys();
  CSortedBlocks blocks;
  auto cmpWith = [&](DWORD key) {
    return [&keys, key](DWORD number) { return keys[number] < key ? -1 : keys[number] > key ? 1 : 0; };
  };
  for (DWORD number = 0; number < keys.size(); ++number) {
    bool found = true;
    CSortedBlocks::CPlace place = blocks.Search(cmpWith(keys[number]), found);
    ASSERT_FALSE(found);
    blocks.Insert(place, number);
  }
  EXPECT_EQ(blocks.GetCount(), keys.size());
  std::vector<DWORD> inOrder;
  blocks.ForEach([&](DWORD number) { inOrder.push_back(keys[number]); });
  std::vector<DWORD> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(inOrder, sorted);
  for (DWORD number = 0; number < keys.size(); ++number) {
    bool found = false;
    CSortedBlocks::CPlace place = blocks.Search(cmpWith(keys[number]), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(blocks.At(place), number);
    blocks.Search(cmpWith(keys[number] + 1), found);  // odd keys are absent
    EXPECT_FALSE(found);
  }
  // Runs at one spot fill blocks instead of leaving them half empty, and
  // values anywhere leave them more than three quarters full.
  const bool runs = GetParam().keys == Ascending || GetParam().keys == Descending;
  EXPECT_LE(blocks.GetMemoryBytes(), keys.size() * sizeof(DWORD) * (runs ? 125 : 130) / 100 +
                                         3 * sizeof(DWORD) * CSortedBlocks::BlockSize);
}

INSTANTIATE_TEST_SUITE_P(Orders, SortedBlocksOrder,
                         ::testing::Values(OrderCase{"ascending", Ascending},
                                           OrderCase{"descending", Descending}, OrderCase{"random", Random},
                                           OrderCase{"groupEnds", GroupEnds}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SortedBlocks, AssignTakeAndFree) {
  std::vector<DWORD> numbers(1500);
  for (DWORD i = 0; i < numbers.size(); ++i) numbers[i] = i;
  CSortedBlocks blocks;
  blocks.Assign(numbers.data(), static_cast<UINT>(numbers.size()));
  EXPECT_EQ(blocks.GetCount(), 1500u);
  bool found = false;
  auto cmp = [](DWORD key) { return [key](DWORD n) { return n < key ? -1 : n > key ? 1 : 0; }; };
  EXPECT_EQ(blocks.At(blocks.Search(cmp(1234), found)), 1234u);
  EXPECT_TRUE(found);
  // Past the end: the end of the last block.
  CSortedBlocks::CPlace end = blocks.Search(cmp(5000), found);
  EXPECT_FALSE(found);
  blocks.Insert(end, 5000);
  EXPECT_EQ(blocks.At(blocks.Search(cmp(5000), found)), 5000u);

  CSortedBlocks other;
  other.TakeFrom(blocks);
  EXPECT_EQ(other.GetCount(), 1501u);
  EXPECT_TRUE(blocks.IsEmpty());
  blocks.Search(cmp(3), found);
  EXPECT_FALSE(found);
  other.Free();
  EXPECT_EQ(other.GetCount(), 0u);
  other.Insert(other.Search(cmp(9), found), 9);
  EXPECT_EQ(other.GetCount(), 1u);
}

}  // namespace
