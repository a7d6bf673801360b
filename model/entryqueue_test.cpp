#include "model/entryqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries are numbered so that entry / 100 is the server key: 101 and 102
// belong to server 1, 205 to server 2.
DWORD ServerOf(DWORD entry) { return entry / 100; }

void UseServerKeys(CEntryQueue& q) { q.SetKeyFunction(ServerOf); }

// The dispatcher's walk as written: from the back towards the front while
// the position is not 0 and its server is avoided; reaching 0 falls back to
// the back.
int ReferenceChoice(const std::vector<DWORD>& items, BOOL dispersed, const std::set<DWORD>& avoided) {
  if (items.empty()) return -1;
  int pos = static_cast<int>(items.size()) - 1;
  if (!dispersed) return pos;
  while (pos != 0 && avoided.count(ServerOf(items[static_cast<size_t>(pos)]))) --pos;
  if (pos == 0) pos = static_cast<int>(items.size()) - 1;
  return pos;
}

TEST(EntryQueue, ChoiceTable) {
  struct Case {
    const char* name;
    std::vector<DWORD> items;  // front to back
    std::set<DWORD> avoided;   // servers busy or requested last
    BOOL dispersed;
    int expected;
  };
  const Case cases[] = {
      {"empty queue", {}, {}, TRUE, -1},
      {"off: the back whatever is busy", {101, 201, 102}, {1}, FALSE, 2},
      {"busy A skipped for B", {101, 201, 102}, {1}, TRUE, 1},
      {"walk reaches 0: back after all", {201, 101, 102}, {1}, TRUE, 2},
      {"one element is taken", {101}, {1}, TRUE, 0},
      {"nothing avoided: the back", {101, 201, 301}, {}, TRUE, 2},
      {"two avoided servers passed", {401, 301, 101, 201, 102, 202}, {1, 2}, TRUE, 1},
      {"all avoided: the back", {101, 201, 102, 202}, {1, 2}, TRUE, 3},
      {"nearest the back wins", {301, 101, 302, 101}, {1}, TRUE, 2},
      {"two elements, back avoided", {201, 101}, {1}, TRUE, 1},
  };
  for (const Case& c : cases) {
    CEntryQueue q;
    UseServerKeys(q);
    for (DWORD e : c.items) q.Add(e);
    int got = q.ChooseNext(c.dispersed, [&](DWORD key) { return c.avoided.count(key) ? TRUE : FALSE; });
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(got, ReferenceChoice(c.items, c.dispersed, c.avoided)) << c.name;
  }
}

TEST(EntryQueue, FrontAndBackKeepTheirOrder) {
  CEntryQueue q;
  UseServerKeys(q);
  q.Add(101);           // [101]
  q.InsertAt(201, 0);   // [201 101]
  q.Add(102);           // [201 101 102]
  q.InsertAt(301, 0);   // [301 201 101 102]
  q.InsertAt(401, 2);   // middle: [301 201 401 101 102]
  q.InsertAt(501, 99);  // past the end: the back
  EXPECT_EQ(q.ToVector(), (std::vector<DWORD>{301, 201, 401, 101, 102, 501}));
  EXPECT_EQ(q.GetSize(), 6u);
  EXPECT_EQ(q[0], 301u);
  EXPECT_EQ(q.At(5), 501u);
  EXPECT_EQ(q.At(6), 0u) << "outside the queue";
  EXPECT_EQ(q.KeyAt(2), 4u);
  EXPECT_EQ(q.Find(101), 3);
  EXPECT_EQ(q.Find(999), -1);
  EXPECT_TRUE(q.Remove(401));
  EXPECT_FALSE(q.Remove(401));
  q.RemoveAt(0);
  q.RemoveAt(77);  // nothing
  EXPECT_EQ(q.ToVector(), (std::vector<DWORD>{201, 101, 102, 501}));
}

TEST(EntryQueue, DuplicatesAreFoundFirstFromTheFront) {
  CEntryQueue q;
  UseServerKeys(q);
  q.Add(101);
  q.Add(201);
  q.InsertAt(201, 0);
  EXPECT_EQ(q.Find(201), 0);
  EXPECT_TRUE(q.Remove(201));
  EXPECT_EQ(q.ToVector(), (std::vector<DWORD>{101, 201}));
}

TEST(EntryQueue, TakeFromHandsTheItemsOver) {
  CEntryQueue main, update;
  UseServerKeys(main);
  UseServerKeys(update);
  update.Add(101);
  update.InsertAt(201, 0);
  update.Add(301);
  main.TakeFrom(update);
  EXPECT_TRUE(update.IsEmpty());
  EXPECT_EQ(main.ToVector(), (std::vector<DWORD>{201, 101, 301}));
  // The keys came along: server 3 avoided gives server 1's item.
  EXPECT_EQ(main.ChooseNext(TRUE, [](DWORD key) { return key == 3 ? TRUE : FALSE; }), 1);
  // Into a queue that is not empty: after its items.
  update.Add(401);
  main.TakeFrom(update);
  EXPECT_EQ(main.ToVector(), (std::vector<DWORD>{201, 101, 301, 401}));
  update.Add(501);  // still usable after being emptied
  EXPECT_EQ(update.ToVector(), (std::vector<DWORD>{501}));
}

TEST(EntryQueue, KeysFollowTheKeyFunction) {
  CEntryQueue q;
  q.Add(101);
  q.Add(201);
  EXPECT_EQ(q.KeyAt(1), CEntryQueue::kNoKey) << "no function: one server for all";
  UseServerKeys(q);
  EXPECT_EQ(q.KeyAt(0), 1u);
  EXPECT_EQ(q.KeyAt(1), 2u);
}

// A long run of random operations against a plain vector, with the
// dispatcher's choice compared at every step. Covers compaction, both
// sides growing, and servers emptying and coming back.
TEST(EntryQueue, MatchesAPlainVectorUnderRandomUse) {
  std::mt19937 rng(1234);
  CEntryQueue q;
  UseServerKeys(q);
  std::vector<DWORD> ref;
  for (int step = 0; step < 60000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const DWORD entry = (rng() % 6) * 100 + rng() % 100;
    if (op < 3) {
      q.Add(entry);
      ref.push_back(entry);
    } else if (op < 5) {
      q.InsertAt(entry, 0);
      ref.insert(ref.begin(), entry);
    } else if (op < 9 && !ref.empty()) {
      // Mostly what the dispatcher removes: its own choice.
      std::set<DWORD> avoided;
      for (DWORD s = 0; s < 6; ++s) {
        if (rng() % 3 == 0) avoided.insert(s);
      }
      const BOOL dispersed = rng() % 4 != 0;
      const int choice =
          q.ChooseNext(dispersed, [&](DWORD key) { return avoided.count(key) ? TRUE : FALSE; });
      ASSERT_EQ(choice, ReferenceChoice(ref, dispersed, avoided)) << "step " << step;
      UINT position = static_cast<UINT>(choice);
      if (op == 8) position = static_cast<UINT>(rng() % ref.size());
      ASSERT_EQ(q.At(position), ref[position]);
      q.RemoveAt(position);
      ref.erase(ref.begin() + position);
    } else if (!ref.empty() && rng() % 50 == 0) {
      q.RemoveAll();
      ref.clear();
    }
    ASSERT_EQ(q.GetSize(), ref.size());
    if (step % 997 == 0) {
      ASSERT_EQ(q.ToVector(), ref) << "step " << step;
    }
  }
  EXPECT_EQ(q.ToVector(), ref);
}

// The shapes of a crawl's queues, long enough for removed items' slots to
// be dropped many times: order and choice as a plain list gives them, and
// memory that follows the items held rather than the items ever queued.
TEST(EntryQueue, LongRunsKeepOrderAndStaySmall) {
  enum class Shape { Fifo, Lifo, Crawl, Anywhere };
  struct Case {
    const char* name;
    Shape shape;
  } cases[] = {
      {"pages at the front, the oldest taken", Shape::Fifo},
      {"files at the back, the newest taken", Shape::Lifo},
      {"a crawl: pages at the front, files at the back, dispersed", Shape::Crawl},
      {"removals anywhere", Shape::Anywhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(99);
    CEntryQueue q;
    UseServerKeys(q);
    std::deque<DWORD> ref;
    size_t most = 0;
    for (int step = 0; step < 120000; ++step) {
      const DWORD entry = (rng() % 4) * 100 + rng() % 100;
      // Grow for the first half, then drain.
      const bool grow = step < 60000 ? rng() % 5 < 3 : rng() % 5 == 0;
      if (grow || ref.empty()) {
        const bool front = c.shape == Shape::Fifo || (c.shape != Shape::Lifo && rng() % 2 == 0);
        if (front) {
          q.InsertAt(entry, 0);
          ref.push_front(entry);
        } else {
          q.Add(entry);
          ref.push_back(entry);
        }
      } else {
        UINT position = static_cast<UINT>(ref.size() - 1);
        if (c.shape == Shape::Anywhere) position = static_cast<UINT>(rng() % ref.size());
        if (c.shape == Shape::Crawl) {
          const DWORD busy = rng() % 4;
          const int choice = q.ChooseNext(TRUE, [&](DWORD key) { return key == busy ? TRUE : FALSE; });
          int expected = static_cast<int>(ref.size()) - 1;
          while (expected != 0 && ServerOf(ref[static_cast<size_t>(expected)]) == busy) --expected;
          if (expected == 0) expected = static_cast<int>(ref.size()) - 1;
          ASSERT_EQ(choice, expected) << "step " << step;
          position = static_cast<UINT>(choice);
        }
        ASSERT_EQ(q.At(position), ref[position]) << "step " << step;
        q.RemoveAt(position);
        ref.erase(ref.begin() + position);
      }
      ASSERT_EQ(q.GetSize(), ref.size());
      most = std::max(most, ref.size());
      // About 17 bytes a slot, removed items' slots at most a quarter of
      // the items and 1,024 more, room to grow by an eighth: 24 bytes an
      // item at the most held, and the slack of two sides.
      ASSERT_LE(q.GetMemoryBytes(), 24 * most + 80 * 1024) << "step " << step << ", " << most << " at most";
      if (step % 4999 == 0) {
        ASSERT_EQ(q.ToVector(), std::vector<DWORD>(ref.begin(), ref.end())) << "step " << step;
        if (!ref.empty()) {
          ASSERT_EQ(q.KeyAt(0), ServerOf(ref.front()));
        }
      }
    }
    EXPECT_EQ(q.ToVector(), std::vector<DWORD>(ref.begin(), ref.end()));
  }
}

// A queue of 100,000 items of one busy server with one other server's item
// near the front: the choice asks about two servers, not about every item.
TEST(EntryQueue, ChoiceDoesNotWalkALongQueueOfOneServer) {
  CEntryQueue q;
  UseServerKeys(q);
  q.Add(101);
  q.Add(201);
  for (int i = 0; i < 100000; ++i) q.Add(102);
  int asked = 0;
  const int choice = q.ChooseNext(TRUE, [&](DWORD key) {
    ++asked;
    return key == 1 ? TRUE : FALSE;
  });
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(asked, 2);
  // And the pages put at the front keep coming out in order.
  for (DWORD i = 0; i < 1000; ++i) q.InsertAt(300 + (i % 99), 0);
  EXPECT_EQ(q.At(0), 300u + (999 % 99));
  EXPECT_EQ(q.GetSize(), 101002u);
}

}  // namespace
