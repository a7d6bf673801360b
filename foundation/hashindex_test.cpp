#include "foundation/hashindex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keys of a table by number, with a chosen hash: the index must find the
// lowest number of every key however the hashes fall, also across the end
// of the array and across growth.
struct HashCase {
  const char* name;
  std::uint64_t (*hash)(int key);
};

const HashCase kHashCases[] = {
    {"spread", [](int key) { return HashWords(static_cast<std::uint64_t>(key), 7); }},
    // Every key on one run that starts at the last slot and wraps to the first.
    {"all equal, wrapping", [](int) { return std::uint64_t{0xFFFFFFFFFFFFFFFFull}; }},
    // The same home for every key, the high bits (the slots' tags) differing.
    {"one home, tags differ", [](int key) { return std::uint64_t(key) << 52; }},
    // Tags agree, homes differ: every probe must compare keys.
    {"tags agree", [](int key) { return std::uint64_t(key % 37); }},
};

TEST(HashIndex, FindsTheLowestNumberOfEveryKeyWhateverTheHash) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.name);
    // Keys repeat, as equal texts of a damaged file do; 0..n-1 in order.
    std::vector<int> keys;
    for (int i = 0; i < 700; ++i) keys.push_back((i * 7919) % 250);
    auto hashOf = [&](UINT k) { return c.hash(keys[k]); };

    CHashIndex built;
    built.Rebuild(static_cast<UINT>(keys.size()), hashOf);
    CHashIndex grown;  // the distinct keys added one by one, growing many times
    std::vector<int> distinct;
    for (int key : keys) {
      const int n = grown.FindOrAdd(
          c.hash(key), [&](UINT k) { return distinct[k] == key; },
          [&](UINT k) { return c.hash(distinct[k]); });
      if (n == static_cast<int>(distinct.size())) distinct.push_back(key);
      ASSERT_EQ(distinct[static_cast<std::size_t>(n)], key);
    }
    EXPECT_EQ(grown.GetCount(), 250u);
    EXPECT_EQ(built.GetCount(), 700u);

    for (int key = 0; key < 260; ++key) {
      int lowest = -1;
      for (std::size_t k = 0; k < keys.size() && lowest < 0; ++k)
        if (keys[k] == key) lowest = static_cast<int>(k);
      EXPECT_EQ(built.Find(c.hash(key), [&](UINT k) { return keys[k] == key; }), lowest) << key;
      const int added = grown.Find(c.hash(key), [&](UINT k) { return distinct[k] == key; });
      EXPECT_EQ(added < 0 ? -1 : distinct[static_cast<std::size_t>(added)], key < 250 ? key : -1);
    }
  }
}

TEST(HashIndex, GrowsInStepsThatKeepItsArraySmall) {
  // An index of a large project is one of its largest blocks: at every
  // count its array stays under 7.5 bytes a number (doubling reaches 10.7
  // just after each step), and it still finds every number.
  CHashIndex index;
  auto hashOf = [](UINT k) { return HashWords(k, 3); };
  for (UINT n = 0; n < 50000; ++n) {
    ASSERT_EQ(index.FindOrAdd(
                  hashOf(n), [](UINT) { return false; }, hashOf),
              static_cast<int>(n));
    if (n >= 1000) {
      ASSERT_LE(index.GetMemoryBytes() * 2, 15 * std::size_t{n + 1}) << n;
    }
  }
  for (UINT n = 0; n < 50000; n += 997)
    EXPECT_EQ(index.Find(hashOf(n), [&](UINT k) { return k == n; }), static_cast<int>(n));
  CHashIndex built;
  built.Rebuild(50000, hashOf);
  EXPECT_LE(built.GetMemoryBytes() * 2, 15 * std::size_t{50000});
  EXPECT_EQ(built.Find(hashOf(49999), [](UINT k) { return k == 49999; }), 49999);
}

TEST(HashIndex, EmptyFreedAndTaken) {
  CHashIndex index;
  auto never = [](UINT) { return true; };
  EXPECT_EQ(index.Find(1, never), -1);
  index.Rebuild(0, [](UINT) { return std::uint64_t{0}; });
  EXPECT_EQ(index.Find(1, never), -1);
  EXPECT_EQ(index.GetMemoryBytes(), 0u);

  const std::vector<std::string> keys = {"a", "b", "c"};
  auto hashOf = [&](UINT k) { return HashBytes(keys[k].data(), keys[k].size()); };
  index.Rebuild(3, hashOf);
  CHashIndex other;
  other.TakeFrom(index);
  EXPECT_EQ(index.GetCount(), 0u);
  EXPECT_EQ(index.Find(hashOf(1), never), -1);
  EXPECT_EQ(other.Find(hashOf(1), [&](UINT k) { return keys[k] == "b"; }), 1);
  other.Free();
  EXPECT_EQ(other.Find(hashOf(1), never), -1);
}

TEST(HashIndex, HashesTellApartTextsThatDifferAnywhere) {
  // Every length around the word sizes the hash reads by, and a change of
  // one byte at every position of each.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string text(n, 'a');
    const std::uint64_t base = HashBytes(text.data(), n);
    EXPECT_NE(base, HashBytes((text + "a").data(), n + 1)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string other = text;
      other[i] = 'b';
      EXPECT_NE(base, HashBytes(other.data(), n)) << n << " at " << i;
    }
  }
  EXPECT_NE(HashWords(1, 2), HashWords(2, 1));
}

}  // namespace
