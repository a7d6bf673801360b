#include "platform/allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t KiB = 1024;

// A block from malloc with every byte set, as a text leaves one.
void* Filled(std::size_t n, char c) {
  void* p = std::malloc(n);
  std::memset(p, c, n);
  return p;
}

class KeptBlocks : public ::testing::Test {
 protected:
  void SetUp() override { FreeKeptBlocks(); }
  void TearDown() override { FreeKeptBlocks(); }
};

TEST_F(KeptBlocks, ATakeGetsTheSmallestThatServesOrGrowsALargerShortOne) {
  void* a300 = Filled(300 * KiB, 'a');
  void* b500 = Filled(500 * KiB, 'b');
  void* c900 = Filled(900 * KiB, 'c');
  KeepLargeBlock(a300, 300 * KiB);
  KeepLargeBlock(b500, 500 * KiB);
  KeepLargeBlock(c900, 900 * KiB);
  EXPECT_EQ(KeptBlockBytes(), 1700 * KiB);
  std::size_t capacity = 1;
  // A small request is the heap's, whatever is kept.
  EXPECT_EQ(TakeLargeBlock(100 * KiB, capacity), nullptr);
  EXPECT_EQ(capacity, 0u);
  // 400 KiB: 500 serves (900 is more than twice), 300 is too small.
  EXPECT_EQ(TakeLargeBlock(400 * KiB, capacity), b500);
  EXPECT_EQ(capacity, 500 * KiB);
  // 260 KiB: the 300 one; the 900 one is more than twice that.
  EXPECT_EQ(TakeLargeBlock(260 * KiB, capacity), a300);
  EXPECT_EQ(capacity, 300 * KiB);
  EXPECT_EQ(TakeLargeBlock(260 * KiB, capacity), nullptr);
  // 1.5 MiB: nothing serves; the 900 one is grown to it and all of it can
  // be written.
  void* grown = TakeLargeBlock(1536 * KiB, capacity);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(capacity, 1536 * KiB);
  EXPECT_EQ(static_cast<char*>(grown)[0], 'c');
  std::memset(grown, 'g', capacity);
  EXPECT_EQ(KeptBlockBytes(), 0u);
  EXPECT_EQ(TakeLargeBlock(300 * KiB, capacity), nullptr);
  std::free(grown);
  std::free(b500);
  std::free(a300);
}

TEST_F(KeptBlocks, OnlySoManyAreKeptTheOldestGoFirst) {
  // Below the large size and above 2 MiB a block is freed at once.
  KeepLargeBlock(Filled(200 * KiB, 's'), 200 * KiB);
  KeepLargeBlock(Filled(3 * 1024 * KiB, 'h'), 3 * 1024 * KiB);
  KeepLargeBlock(nullptr, 300 * KiB);
  EXPECT_EQ(KeptBlockBytes(), 0u);
  // Nine of 300 KiB: eight are kept, the first is given back.
  std::vector<void*> blocks;
  for (int i = 0; i < 9; ++i) {
    blocks.push_back(Filled(300 * KiB, 'k'));
    KeepLargeBlock(blocks.back(), 300 * KiB);
  }
  EXPECT_EQ(KeptBlockBytes(), 8 * 300 * KiB);
  // Four of 2 MiB: 8 MiB in all, so each pushes out the oldest it needs.
  for (int i = 0; i < 4; ++i) {
    blocks.push_back(Filled(2048 * KiB, 'm'));
    KeepLargeBlock(blocks.back(), 2048 * KiB);
  }
  EXPECT_EQ(KeptBlockBytes(), 8 * 1024 * KiB);
  std::size_t capacity = 0;
  EXPECT_EQ(TakeLargeBlock(300 * KiB, capacity), nullptr);
  for (int i = 0; i < 4; ++i) {
    void* p = TakeLargeBlock(2048 * KiB, capacity);
    EXPECT_NE(std::find(blocks.end() - 4, blocks.end(), p), blocks.end());
    std::free(p);
  }
  EXPECT_EQ(KeptBlockBytes(), 0u);
}

TEST_F(KeptBlocks, FreeKeptBlocksEmptiesTheShelf) {
  KeepLargeBlock(Filled(400 * KiB, 'f'), 400 * KiB);
  KeepLargeBlock(Filled(600 * KiB, 'f'), 600 * KiB);
  FreeKeptBlocks();
  EXPECT_EQ(KeptBlockBytes(), 0u);
  std::size_t capacity = 0;
  EXPECT_EQ(TakeLargeBlock(400 * KiB, capacity), nullptr);
}

// Threads that take, write and give back blocks at once: a block is never
// handed to two of them (each finds its own bytes in it when it gives it
// back).
TEST_F(KeptBlocks, ABlockIsNeverHandedToTwoThreads) {
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &clashes] {
      const char mark = static_cast<char>('A' + t);
      for (int i = 0; i < 300; ++i) {
        const std::size_t n = (256 + 64 * ((i + t) % 8)) * KiB;
        std::size_t capacity = 0;
        char* p = static_cast<char*>(TakeLargeBlock(n, capacity));
        if (!p) {
          p = static_cast<char*>(std::malloc(n));
          capacity = n;
        }
        ASSERT_GE(capacity, n);
        std::memset(p, mark, capacity);
        std::this_thread::yield();
        for (std::size_t k = 0; k < capacity; k += 4096)
          if (p[k] != mark) ++clashes;
        KeepLargeBlock(p, capacity);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_LE(KeptBlockBytes(), 8 * 1024 * KiB);
}

}  // namespace
