/*
 * Builds string pools by calls and from hand-made archive bytes, then checks the numbers, texts
 * and sorted order they give back. Small helpers turn a count, a length and raw text bytes into
 * the stored form and pass it through an in-memory archive, so that Load can be given forms whose
 * header and texts disagree. A shared check compares Find, GetAt and GetSortedNumber with each
 * other over a whole pool. Each test makes its own pools, so the tests can run in any order.
 */
#include "foundation/stringpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace {

// Built from a range, not from a char pointer, so that NULs between the texts stay in the result
// and can be compared.
std::string Bytes(const CByteString& s) { return std::string(s.begin(), s.end()); }

// The stored form of a pool: count, length, bytes.
std::string Stored(DWORD count, const std::string& bytes, DWORD length) {
  // Bytes 0 to 3 take the count and bytes 4 to 7 the length, low byte first: count 3 and length 5
  // give 03 00 00 00 05 00 00 00.
  std::string out(8, '\0');
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>(count >> (8 * i));
    out[4 + i] = static_cast<char>(length >> (8 * i));
  }
  return out + bytes;
}
// Takes the length from the bytes themselves, for forms with a truthful length; the three-argument
// form lets a case claim more bytes than follow.
std::string Stored(DWORD count, const std::string& bytes) {
  return Stored(count, bytes, static_cast<DWORD>(bytes.size()));
}

// Archive exceptions are not caught here; the truncated header test depends on seeing them.
BOOL LoadFrom(CStringPool& pool, const std::string& data) {
  CMemFile file(data.data(), data.size());
  CArchive ar(&file, CArchive::load);
  return pool.Load(ar);
}

std::string StoreOf(const CStringPool& pool) {
  CMemFile file;
  {
    // The inner block ends the archive's life before the file gives up its bytes, so nothing can
    // still be waiting in the archive when Detach runs.
    CArchive ar(&file, CArchive::store);
    pool.Store(ar);
    ar.Close();
  }
  std::vector<BYTE> bytes = file.Detach();
  return std::string(bytes.begin(), bytes.end());
}

// Every number names its text, every text finds its lowest number, and the
// index lists the texts in strcmp order.
void ExpectConsistent(const CStringPool& pool) {
  for (UINT i = 0; i < pool.GetSize(); ++i) {
    int found = pool.Find(pool.GetAt(i));
    // Fatal because -1 cast to UINT would index far outside the offsets on the next line. It
    // leaves only this helper; the calling test goes on.
    ASSERT_GE(found, 0);
    EXPECT_STREQ(pool.GetAt(static_cast<UINT>(found)), pool.GetAt(i));
    EXPECT_LE(static_cast<UINT>(found), i);
  }
  // Starting at 1 leaves no pair to compare in a pool of no or one text. Checking neighbours is
  // enough, as the order is transitive.
  for (UINT k = 1; k < pool.GetSize(); ++k) {
    UINT a = pool.GetSortedNumber(k - 1), b = pool.GetSortedNumber(k);
    int c = std::strcmp(pool.GetAt(a), pool.GetAt(b));
    // Equal texts must stand in rising number order: the texts a, b, a, b have the sorted numbers
    // 0, 2, 1, 3. Demanding a < b also catches a number listed twice in a row.
    EXPECT_TRUE(c < 0 || (c == 0 && a < b)) << pool.GetAt(a) << " / " << pool.GetAt(b);
  }
}

TEST(StringPool, NumbersInOrderOfFirstAddition) {
  CStringPool pool;
  EXPECT_EQ(pool.Add("b"), 0);
  EXPECT_EQ(pool.Add("a"), 1);
  EXPECT_EQ(pool.Add("b"), 0);
  EXPECT_EQ(pool.Add(""), 2);
  // Two bytes each for "b" and "a" and a lone NUL for the empty text make 5; the repeated "b"
  // added none. The explicit length keeps the string constructor from stopping at the first NUL.
  EXPECT_EQ(Bytes(pool.GetTextBuffer()), std::string("b\0a\0\0", 5));
  EXPECT_EQ(pool.GetSize(), 3u);
  EXPECT_EQ(pool.Find("c"), -1);
  EXPECT_EQ(pool.GetTextSize(), 5u);
  EXPECT_EQ(pool.Find("a"), 1);
  EXPECT_EQ(pool.Find(nullptr), 2);
  EXPECT_EQ(pool.Add(nullptr), 2);
  EXPECT_STREQ(pool.GetAt(0), "b");
  ExpectConsistent(pool);

  CStringPool other;
  EXPECT_EQ(other.Add(nullptr), 0);  // the empty text, added when missing
  EXPECT_EQ(other.Add(""), 0);
}

TEST(StringPool, OrdersBytesAsUnsignedValues) {
  CStringPool pool;
  for (const char* t : {"z", "\xe9t\xe9", "A", "ab", "a", "\x01"}) pool.Add(t);
  // Byte 0xE9 is 233 unsigned but -23 as a signed char, so a signed comparison would put the
  // accented text first instead of last.
  const char* sorted[] = {"\x01", "A", "a", "ab", "z", "\xe9t\xe9"};
  for (UINT k = 0; k < pool.GetSize(); ++k) EXPECT_STREQ(pool.GetAt(pool.GetSortedNumber(k)), sorted[k]);
}

TEST(StringPool, ManyTextsKeepTheirNumbersAndOrder) {
  CStringPool pool(0, 7);
  pool.SetTextGrowBy(13);
  std::vector<std::string> texts;
  // 7919 is not a multiple of the prime 1009, so the pair of remainders repeats only after 1009 *
  // 3 = 3027 steps. All 2000 texts are therefore distinct and come in scattered order.
  for (int i = 0; i < 2000; ++i)
    texts.push_back(std::to_string((i * 7919) % 1009) + "/" + std::to_string(i % 3));
  std::vector<int> numbers;
  for (const std::string& t : texts) numbers.push_back(pool.Add(t.c_str()));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_STREQ(pool.GetAt(static_cast<UINT>(numbers[i])), texts[i].c_str());
    EXPECT_EQ(pool.Find(texts[i].c_str()), numbers[i]);
  }
  ExpectConsistent(pool);
}

TEST(StringPool, AddingItsOwnTextWhileTheBufferGrows) {
  CStringPool pool;
  pool.SetTextGrowBy(1);  // every append that does not fit moves the buffer
  pool.Add("first-text");
  for (int round = 0; round < 20; ++round) {
    UINT last = pool.GetSize() - 1;
    const char* suffix = pool.GetAt(last) + 1;  // a new text that lies inside the buffer
    // Copied before the add, because moving the buffer leaves the suffix pointer aimed at memory
    // that is no longer the pool's.
    std::string want = suffix;
    const CByteString& buffer = pool.GetTextBuffer();
    // Guards the premise of the test: with room for the text and its NUL, the buffer would stay in
    // place and the hard case would go untested.
    ASSERT_LT(buffer.GetCapacity() - buffer.GetSize(), want.size() + 1);  // the add must move the buffer
    int n = pool.Add(suffix);
    ASSERT_EQ(n, static_cast<int>(last + 1));
    EXPECT_EQ(pool.GetAt(static_cast<UINT>(n)), want);
    EXPECT_EQ(pool.Add(pool.GetAt(last)), static_cast<int>(last));
    // Gives the next round a longer last text, whose suffix is again new. Round one adds
    // "irst-text" as number 1 and "first-textxy" as number 2; round two then starts from
    // "irst-textxy".
    std::string longer = std::string(pool.GetAt(last)) + "xy";
    pool.Add(longer.c_str());
  }
  ExpectConsistent(pool);
}

TEST(StringPool, StoreThenLoadKeepsNumbersAndRebuildsTheIndex) {
  CStringPool pool;
  // The second "b" is not stored again, so the header below counts 3 texts, not 4.
  for (const char* t : {"b", "a", "b", ""}) pool.Add(t);
  std::string data = StoreOf(pool);
  EXPECT_EQ(data, Stored(3, std::string("b\0a\0\0", 5)));

  CStringPool loaded;
  loaded.Add("stale");
  ASSERT_TRUE(LoadFrom(loaded, data));
  EXPECT_EQ(loaded.GetSize(), 3u);
  EXPECT_EQ(loaded.Find("b"), 0);
  EXPECT_EQ(loaded.Find("a"), 1);
  EXPECT_EQ(loaded.Find(""), 2);
  EXPECT_EQ(loaded.Find("stale"), -1);
  const char* sorted[] = {"", "a", "b"};
  for (UINT k = 0; k < 3; ++k) EXPECT_STREQ(loaded.GetAt(loaded.GetSortedNumber(k)), sorted[k]);
  EXPECT_EQ(loaded.Add("c"), 3);
  // Numbering and bytes go on where the loaded form ended: 5 bytes plus "c" and its NUL make 7.
  EXPECT_EQ(StoreOf(loaded), Stored(4, std::string("b\0a\0\0c\0", 7)));
}

// Stored forms a damaged or hostile file may hold. ok: Load's result; texts:
// the pool's texts in number order afterwards (empty after FALSE).
struct DamagedCase {
  const char* what;
  std::string data;
  bool ok;
  std::vector<std::string> texts;
};

TEST(StringPool, DamagedStoredFormsGiveADefinedPool) {
  // The explicit string lengths keep embedded NULs in the data. For example, "x\0y\0" with length
  // 4 holds two texts, so a count of 1 must fail, while "x\0yz" with a count of 2 is accepted and
  // its last text closed.
  const DamagedCase cases[] = {
      {"empty pool", Stored(0, ""), true, {}},
      {"one empty text", Stored(1, std::string("\0", 1)), true, {""}},
      {"count above the texts", Stored(2, std::string("x\0", 2)), false, {}},
      {"count below the texts", Stored(1, std::string("x\0y\0", 4)), false, {}},
      {"count without bytes", Stored(5, ""), false, {}},
      {"bytes without count", Stored(0, std::string("x\0", 2)), false, {}},
      {"huge count", Stored(0xFFFFFFFF, std::string("x\0", 2)), false, {}},
      {"length beyond the data", Stored(1, std::string("x\0", 2), 100), false, {}},
      {"huge length", Stored(1, std::string("x\0", 2), 0xFFFFFFF0), false, {}},
      {"last text without its NUL", Stored(2, std::string("x\0yz", 4)), true, {"x", "yz"}},
      {"only text without its NUL", Stored(1, "abc"), true, {"abc"}},
      {"duplicate texts", Stored(4, std::string("a\0b\0a\0b\0", 8)), true, {"a", "b", "a", "b"}},
      {"duplicate empty texts", Stored(2, std::string("\0\0", 2)), true, {"", ""}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    CStringPool pool;
    // This text must be gone afterwards whether the load succeeds or fails.
    pool.Add("before");
    EXPECT_EQ(LoadFrom(pool, c.data) != 0, c.ok);
    // Fatal, since the loop below uses the pool's size to index the expected texts.
    ASSERT_EQ(pool.GetSize(), c.texts.size());
    for (UINT i = 0; i < pool.GetSize(); ++i) EXPECT_EQ(pool.GetAt(i), c.texts[i]);
    ExpectConsistent(pool);
    // The pool stays usable: a new text gets the next number and reads back
    // alone, not run on from a text that lacked its NUL.
    int n = pool.Add("new");
    EXPECT_EQ(n, static_cast<int>(c.texts.size()));
    EXPECT_STREQ(pool.GetAt(static_cast<UINT>(n)), "new");
    for (UINT i = 0; i < c.texts.size(); ++i) EXPECT_EQ(pool.GetAt(i), c.texts[i]);
    ExpectConsistent(pool);
  }
}

TEST(StringPool, DuplicatesFromAFileAnswerWithTheLowestNumber) {
  CStringPool pool;
  // The text "m" has the numbers 0, 2 and 4 here; only 0 may answer.
  ASSERT_TRUE(LoadFrom(pool, Stored(5, std::string("m\0a\0m\0z\0m\0", 10))));
  EXPECT_EQ(pool.Find("m"), 0);
  EXPECT_EQ(pool.Add("m"), 0);
  // Five new texts that sort on both sides of "m", to show that later additions do not let number
  // 2 or 4 answer in place of 0.
  for (const char* t : {"b", "n", "l", "zz", "0"}) pool.Add(t);
  EXPECT_EQ(pool.Find("m"), 0);
  EXPECT_EQ(pool.Add("m"), 0);
  EXPECT_STREQ(pool.GetAt(4), "m");
  ExpectConsistent(pool);

  // Enough equal texts that the sort's order among them is not the file's.
  std::string bytes;
  // Yields c, b, a over and over, so the lowest numbers are 0, 1 and 2, in the reverse of strcmp
  // order, with 100 copies of each letter.
  for (int i = 0; i < 300; ++i) bytes += std::string(1, static_cast<char>('c' - i % 3)) + '\0';
  CStringPool many;
  ASSERT_TRUE(LoadFrom(many, Stored(300, bytes)));
  EXPECT_EQ(many.Find("c"), 0);
  EXPECT_EQ(many.Find("b"), 1);
  EXPECT_EQ(many.Add("a"), 2);
  ExpectConsistent(many);
}

TEST(StringPool, LargePoolsKeepTheirNumbersOrderAndLowestDuplicates) {
  // Texts in a scattered order, enough that the index spans many blocks.
  CStringPool pool;
  std::vector<std::string> texts;
  // The multiplier and the prime modulus share no factor and i stays below the modulus, so no text
  // repeats; the loop below needs this to expect number i.
  for (int i = 0; i < 6000; ++i) texts.push_back("/p/" + std::to_string(i * 7919ull % 100003));
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(pool.Add(texts[i].c_str()), static_cast<int>(i));
    // The text at i / 2 is already in the pool, so this add must find it. A wrong append would
    // also shift the number expected in the next round.
    ASSERT_EQ(pool.Add(texts[i / 2].c_str()), static_cast<int>(i / 2));
  }
  ExpectConsistent(pool);

  // A damaged file with runs of equal texts longer than a block: the first
  // of each run answers, and texts added afterwards sort among them.
  std::string bytes;
  const int count = 3000;
  for (int i = 0; i < count; ++i) bytes += std::string(1, static_cast<char>('c' - i % 3)) + '\0';
  CStringPool loaded;
  ASSERT_TRUE(LoadFrom(loaded, Stored(count, bytes)));
  // The file held single letters only, so each of these is new and numbering goes on from 3000.
  // They sort between the run of "b" and the run of "c".
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(loaded.Add(("b" + std::to_string(i)).c_str()), count + i);
  EXPECT_EQ(loaded.Find("c"), 0);
  EXPECT_EQ(loaded.Find("b"), 1);
  EXPECT_EQ(loaded.Add("a"), 2);
  EXPECT_EQ(loaded.Find("b1999"), count + 1999);
  ExpectConsistent(loaded);
}

TEST(StringPool, TruncatedHeaderPassesTheArchiveError) {
  CStringPool pool;
  pool.Add("kept");
  // Five bytes hold the whole count but only one byte of the length, so reading stops inside the
  // header.
  EXPECT_THROW(LoadFrom(pool, std::string("\x01\0\0\0\x02", 5)), CArchiveException);
  EXPECT_EQ(pool.Find("kept"), 0);  // nothing was replaced yet
}

TEST(StringPool, TakeMovesEverythingAndLeavesTheOtherEmpty) {
  CStringPool a, b;
  a.Add("old");
  for (const char* t : {"x", "y", "z"}) b.Add(t);
  a.Take(b);
  EXPECT_EQ(a.GetSize(), 3u);
  EXPECT_EQ(a.Find("y"), 1);
  EXPECT_EQ(a.Find("old"), -1);
  EXPECT_EQ(a.Add("w"), 3);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetTextSize(), 0u);
  EXPECT_EQ(b.Find("x"), -1);
  // The emptied pool is still usable and numbers from 0 again.
  EXPECT_EQ(b.Add("x"), 0);
  // Taking from itself must change nothing; freeing the contents first would lose all four texts.
  a.Take(a);
  EXPECT_EQ(a.GetSize(), 4u);
  ExpectConsistent(a);
  ExpectConsistent(b);
}

TEST(StringPool, FreeAndFreeIndex) {
  CStringPool pool(0, 64);
  EXPECT_EQ(pool.GetGrowBy(), 64);
  EXPECT_EQ(pool.GetTextGrowBy(), 0xFFFF);
  pool.Add("a");
  pool.Add("b");
  pool.FreeIndex();
  EXPECT_EQ(pool.GetSize(), 0u);
  // The bytes "a\0b\0" remain though no number refers to them any more, which is why the Find
  // below fails.
  EXPECT_EQ(pool.GetTextSize(), 4u);
  EXPECT_EQ(pool.Find("a"), -1);
  pool.Free();
  EXPECT_EQ(pool.GetTextSize(), 0u);
  EXPECT_EQ(pool.Add("a"), 0);
  // Free drops the contents but keeps the grow-by setting.
  EXPECT_EQ(pool.GetGrowBy(), 64);
}

}  // namespace
