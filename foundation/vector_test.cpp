/*
 * Checks CVector and CIndexedVector through what a caller can observe: sizes, capacities, element
 * order, stored bytes and the results of failed loads. Small helpers copy a vector into standard
 * containers, so that one comparison covers both the count and every value. Serialization runs
 * through a CArchive over a CMemFile, in one direction by StoreBytes and in the other by LoadFrom.
 * Most tests walk a table of cases and build a new vector for each, so no state passes from one
 * case to the next.
 */
#include "foundation/vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/bytestring.h"

namespace {

// The archive is closed and destroyed before the memory is detached, so that the bytes returned
// hold everything written. EXPECT is used because gtest's ASSERT macros need a function that
// returns void.
std::vector<BYTE> StoreBytes(auto& v) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    EXPECT_TRUE(v.Store(ar));
    ar.Close();
  }
  return mem.Detach();
}

std::vector<BYTE> Bytes(std::initializer_list<int> v) {
  std::vector<BYTE> out;
  for (int b : v) out.push_back(static_cast<BYTE>(b));
  return out;
}

template <class T>
std::vector<T> Items(const CVector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

std::vector<std::string> Texts(const CVector<CByteString>& v) {
  std::vector<std::string> out;
  for (const CByteString& s : v) out.emplace_back(s.c_str());
  return out;
}

// Element i holds the value i, so after a removal or shift the values show which positions
// survived. Appending one at a time also makes the capacity grow in steps: with growBy 0, three
// elements leave a capacity of 4.
CVector<DWORD> Filled(UINT n, WORD growBy = 0) {
  CVector<DWORD> v(0, growBy);
  for (UINT i = 0; i < n; ++i) v.Append(i);
  return v;
}

// With growBy 0 the step is an eighth of the size, at least 4 and held to 1024 for the middle
// sizes: 39 gives 4, 100 gives 12, 10000 gives 1024 and not 1250. At 70000 the full eighth, 8750,
// is used. A growBy sets the step itself until the eighth takes over, which is then rounded up to
// a multiple of it: 8750 becomes 274 * 32 = 8768.
TEST(Vector, GrowthStepOfAFullArray) {
  struct Case {
    UINT size;
    WORD growBy;
    UINT step;
  } cases[] = {{10, 0, 4}, {39, 0, 4},    {100, 0, 12},   {8192, 0, 1024},  {10000, 0, 1024},
               {5, 7, 7},  {100, 32, 32}, {1000, 32, 32}, {70000, 0, 8750}, {70000, 32, 8768}};
  for (const Case& c : cases) {
    CVector<DWORD> v(0, c.growBy);
    // Setting the capacity first makes the array exactly full. With any slack the Append below
    // would not grow and the step would go unmeasured.
    v.SetCapacity(c.size);
    v.SetSize(c.size);
    ASSERT_EQ(v.GetCapacity(), v.GetSize());
    v.Append(1);
    EXPECT_EQ(v.GetCapacity(), c.size + c.step) << c.size;
  }
}

// A nonzero request becomes (n / growBy + 1) * growBy, so an exact multiple gets one step more: 30
// by 10 gives 40, while 25 gives 30. Without growBy the request is taken exactly, and a request
// for 0 allocates nothing.
TEST(Vector, ReserveRounding) {
  struct Case {
    WORD growBy;
    UINT n;
    UINT capacity;
  } cases[] = {{32, 32, 64}, {32, 31, 32}, {32, 0, 0}, {0, 31, 31}, {10, 25, 30}, {10, 30, 40}};
  for (const Case& c : cases) {
    CVector<DWORD> v(0, c.growBy);
    EXPECT_TRUE(v.Reserve(c.n));
    EXPECT_EQ(v.GetCapacity(), c.capacity) << c.growBy << "/" << c.n;
  }
  CVector<DWORD> g(0, 8);
  // Grow counts from the size and not from the capacity: with 3 elements, Grow(5) asks for room
  // for 8.
  g.SetSize(3);
  g.Grow(5);  // target 8 from capacity 8: already there
  EXPECT_EQ(g.GetCapacity(), 8u);
  g.Grow(6);  // target 9: 8 + ((9 - 8) / 8 + 1) * 8
  EXPECT_EQ(g.GetCapacity(), 16u);
}

// Counts whose byte size does not fit 32 bits are refused: 0x80000000 DWORDs would take 2^33
// bytes. A refusal leaves the vector empty and without storage.
TEST(Vector, SizeLimitsAreRefused) {
  CVector<DWORD> v;
  EXPECT_FALSE(v.SetSize(0xFFFFFFFFu));
  EXPECT_FALSE(v.Reserve(0x80000000u));
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.GetCapacity(), 0u);
}

// RemoveAll drops the count but keeps the storage, and growing back within it does not clear plain
// values. Code that reuses a vector this way must write the elements before reading them.
TEST(Vector, SetSizeAfterRemoveAllExposesOldValues) {
  CVector<DWORD> v = Filled(5);
  v.RemoveAll();
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_TRUE(v.SetSize(5));
  EXPECT_EQ(Items(v), (std::vector<DWORD>{0, 1, 2, 3, 4}));
}

// With TRUE a missing value is inserted at its sorted place and that index returned: 4 goes after
// 1 and 3, so at 2. A value already there gives its index and no duplicate.
TEST(Vector, FindSortedWithInsert) {
  struct Case {
    DWORD value;
    int index;
    std::vector<DWORD> after;
  } cases[] = {
      {4, 2, {1, 3, 4, 5, 7}}, {0, 0, {0, 1, 3, 5, 7}}, {9, 4, {1, 3, 5, 7, 9}},
      {5, 2, {1, 3, 5, 7}},    {1, 0, {1, 3, 5, 7}},    {7, 3, {1, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    CVector<DWORD> v;
    for (DWORD x : {1, 3, 5, 7}) v.Append(x);
    EXPECT_EQ(v.FindSorted(c.value, TRUE), c.index) << c.value;
    EXPECT_EQ(Items(v), c.after) << c.value;
  }
}

TEST(Vector, SortedSearchesAtTheEdges) {
  // Searching below the first element must not step before position 0.
  CVector<DWORD> empty;
  EXPECT_EQ(empty.FindSorted(5), -1);
  EXPECT_EQ(empty.LowerBoundIndex(5), 0);
  EXPECT_EQ(empty.LowerBound(5), empty.end());
  CVector<DWORD> one;
  one.Append(10);
  EXPECT_EQ(one.FindSorted(3), -1);
  EXPECT_EQ(one.LowerBoundIndex(3), 0);
  EXPECT_EQ(one.LowerBoundIndex(10), 0);
  EXPECT_EQ(one.LowerBoundIndex(11), 1);
  CVector<DWORD> v;
  for (DWORD x : {2, 4, 6, 8, 10, 12, 14}) v.Append(x);
  for (DWORD x = 0; x <= 16; ++x) {
    int below = 0;
    // The expected lower bound is counted by brute force: for x = 5 the elements 2 and 4 are
    // smaller, so 2. An exact hit is at x / 2 - 1, for example 8 at index 3.
    for (const DWORD& e : v) below += e < x;
    EXPECT_EQ(v.LowerBoundIndex(x), below) << x;
    EXPECT_EQ(v.FindSorted(x), x % 2 == 0 && x >= 2 && x <= 14 ? static_cast<int>(x / 2 - 1) : -1) << x;
  }
}

// The order is unsigned, so 0xFFFFFFFF sorts last; a comparison by signed difference would put it
// first. The second member breaks ties: (1, 10) is absent and falls after (1, 9), at index 2.
TEST(Vector, IdPairsSortByFirstThenSecond) {
  CVector<CIdPair> v(0, 64);
  for (auto [a, b] : std::vector<std::pair<DWORD, DWORD>>{{2, 1}, {1, 9}, {2, 0}, {0xFFFFFFFF, 0}, {1, 2}})
    v.FindOrAdd(CIdPair(a, b));
  ASSERT_EQ(v.GetSize(), 5u);
  std::vector<std::pair<DWORD, DWORD>> got;
  for (const CIdPair& p : v) got.emplace_back(p.first, p.second);
  EXPECT_EQ(got, (std::vector<std::pair<DWORD, DWORD>>{{1, 2}, {1, 9}, {2, 0}, {2, 1}, {0xFFFFFFFF, 0}}));
  EXPECT_EQ(v.LowerBoundIndex(CIdPair(2, 0)), 2);
  EXPECT_EQ(v.LowerBoundIndex(CIdPair(1, 10)), 2);
  EXPECT_TRUE(v.Remove(CIdPair(1, 9), TRUE));
  EXPECT_FALSE(v.Remove(CIdPair(1, 9), TRUE));
  // New storage of pairs is (0, 0).
  CVector<CIdPair> z;
  z.SetSize(3);
  for (const CIdPair& p : z) EXPECT_TRUE(p.first == 0 && p.second == 0);
}

// Find with TRUE and Lookup both append a missing value, so the vector is {7, 9} before
// AddOrReplace(7), which finds its match and leaves the count at 2.
TEST(Vector, LinearOperations) {
  CVector<DWORD> v;
  EXPECT_EQ(v.Find(7), -1);
  EXPECT_EQ(v.Find(7, TRUE), 0);
  EXPECT_EQ(Items(v), (std::vector<DWORD>{7}));
  EXPECT_EQ(*v.Lookup(9), 9u);
  EXPECT_EQ(v.Find(9), 1);
  EXPECT_TRUE(v.AddOrReplace(7));
  EXPECT_EQ(v.GetSize(), 2u);
  v.Append(7);
  v.ReplaceAll(7, 3);
  EXPECT_EQ(Items(v), (std::vector<DWORD>{3, 9, 3}));
  EXPECT_TRUE(v.Contains(9));
  EXPECT_TRUE(v.Remove(9));
  EXPECT_FALSE(v.Remove(9));
  EXPECT_EQ(v.Pop(), 3u);
  EXPECT_EQ(v.Pop(), 3u);
  EXPECT_EQ(v.Pop(), 0u);  // empty: the zero value, no change
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_EQ(v.GetUpperBound(), -1);
}

// The count is cut to what lies behind the position: 10 elements from position 2 of 5 removes
// three. A position equal to the size removes nothing.
TEST(Vector, RemoveAtCutsTheCount) {
  struct Case {
    UINT at, n;
    std::vector<DWORD> after;
  } cases[] = {{2, 10, {0, 1}},
               {0, 1, {1, 2, 3, 4}},
               {1, 2, {0, 3, 4}},
               {4, 1, {0, 1, 2, 3}},
               {5, 1, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    CVector<DWORD> v = Filled(5);
    v.RemoveAt(c.at, c.n);
    EXPECT_EQ(Items(v), c.after) << c.at << "," << c.n;
  }
  CVector<DWORD> v = Filled(5);
  // Truncate can shorten but not lengthen: 10 is above the 3 elements left, so nothing changes.
  v.RemoveTail(2);
  v.Truncate(10);
  EXPECT_EQ(Items(v), (std::vector<DWORD>{0, 1, 2}));
}

TEST(Vector, SelfElementInsertWhileGrowing) {
  // The value lies in the storage that growth frees (run under the sanitizers).
  CVector<DWORD> plain = Filled(4);
  // The case counts only if the next Append must reallocate, so a full array is asserted first.
  ASSERT_EQ(plain.GetCapacity(), plain.GetSize());
  plain.Append(*plain.GetAt(0));
  plain.InsertAt(*plain.GetAt(3), 0);
  EXPECT_EQ(Items(plain), (std::vector<DWORD>{3, 0, 1, 2, 3, 0}));

  CVector<CByteString> strings(0, 2);
  strings.Append("first");
  strings.Append("second");
  ASSERT_EQ(strings.GetCapacity(), strings.GetSize());
  strings.Append(*strings.GetAt(0));
  strings.Insert(*strings.GetAt(2), strings.GetAt(0));
  EXPECT_EQ(Texts(strings), (std::vector<std::string>{"first", "first", "second", "first"}));
  // Not growing, but shifting moves the element the value refers to.
  CVector<CByteString> shift(8);
  for (const char* t : {"a", "b", "c"}) shift.Append(t);
  // Making room moves "b" from slot 1 to slot 2 and puts "a" in its place. Reading the reference
  // after the shift would insert "a".
  shift.InsertAt(*shift.GetAt(1), 0);
  EXPECT_EQ(Texts(shift), (std::vector<std::string>{"b", "a", "b", "c"}));
}

TEST(Vector, ClassElementsKeepTheirValues) {
  CVector<CByteString> v;
  for (const char* t : {"a", "b", "c"}) v.Append(t);
  v.InsertAt("x", 1);
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"a", "x", "b", "c"}));
  for (int i = 0; i < 200; ++i) v.Append(CByteString(std::to_string(i).c_str()));
  EXPECT_EQ(v.GetSize(), 204u);
  EXPECT_STREQ(v.GetAt(203)->c_str(), "199");
  EXPECT_STREQ(v.GetAt(1)->c_str(), "x");
  v.RemoveAt(0, 2);
  EXPECT_STREQ(v.GetAt(0)->c_str(), "b");
  // The copy has its own strings: changing its first element must not show in v.
  CVector<CByteString> copy(v);
  copy.GetAt(0)->AppendText("!");
  EXPECT_STREQ(v.GetAt(0)->c_str(), "b");
  CVector<CByteString> taken;
  // TakeFrom hands the storage over and leaves the source with a null pBegin. Taking from or
  // assigning to itself must keep the 202 elements (204 less the 2 removed).
  taken.TakeFrom(copy);
  EXPECT_EQ(copy.GetSize(), 0u);
  EXPECT_EQ(copy.pBegin, nullptr);
  EXPECT_STREQ(taken.GetAt(0)->c_str(), "b!");
  taken.TakeFrom(taken);
  EXPECT_EQ(taken.GetSize(), 202u);
  taken = taken;
  EXPECT_EQ(taken.GetSize(), 202u);
}

// The form is a four-byte little-endian count and then the elements. Strings carry their own
// four-byte length and no terminator, so "" is four zero bytes, and a nested vector writes its own
// count in turn.
TEST(Vector, StoredFormsAreRawBytes) {
  CVector<DWORD> d;
  d.Append(0x01020304);
  d.Append(0xA0B0C0D0);
  EXPECT_EQ(StoreBytes(d), Bytes({2, 0, 0, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0}));

  CVector<CIdPair> p;
  p.Append(CIdPair(1, 0x100));
  EXPECT_EQ(StoreBytes(p), Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}));

  CVector<CByteString> s;
  s.Append("ab");
  s.Append("");
  EXPECT_EQ(StoreBytes(s), Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));

  CVector<CVector<CByteString>> nested;
  nested.SetSize(1);
  nested.GetAt(0)->Append("z");
  EXPECT_EQ(StoreBytes(nested), Bytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'z'}));
}

#pragma pack(push, 1)
struct PackedRecord {
  BYTE kind;
  DWORD number;
  WORD port;
  char name[3];
};
#pragma pack(pop)
// 1 + 4 + 2 + 3 bytes. With default alignment padding would make it 16 and get into the stored
// image.
static_assert(sizeof(PackedRecord) == 10);

TEST(Vector, PackedRecordsAreStoredAsTheirImages) {
  CVector<PackedRecord> v;
  v.Append(PackedRecord{7, 0x11223344, 80, {'a', 'b', 0}});
  v.Append(PackedRecord{1, 0xFFFFFFFF, 0x1F90, {0, 0, 0}});
  auto bytes = StoreBytes(v);
  EXPECT_EQ(bytes, Bytes({2, 0,    0,    0,    7,    0x44, 0x33, 0x22, 0x11, 80, 0, 'a', 'b', 0,  //
                          1, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x1F, 0,    0,    0}));
  CVector<PackedRecord> w;
  CMemFile mem(bytes.data(), bytes.size());
  CArchive ar(&mem, CArchive::load);
  ASSERT_TRUE(w.Load(ar));
  ASSERT_EQ(w.GetSize(), 2u);
  // Packed fields are copied out before comparing (they are not aligned).
  DWORD number = w.GetAt(0)->number;
  WORD port = w.GetAt(1)->port;
  EXPECT_EQ(number, 0x11223344u);
  EXPECT_STREQ(w.GetAt(0)->name, "ab");
  EXPECT_EQ(port, 0x1F90);
  // One byte short of the last record.
  CMemFile cut(bytes.data(), bytes.size() - 1);
  CArchive in(&cut, CArchive::load);
  // w held two records from the load before; a failed load must leave it empty, not with old or
  // partly read ones.
  EXPECT_FALSE(w.Load(in));
  EXPECT_EQ(w.GetSize(), 0u);
}

// When bytes is given, Serialize runs and its byte count is the result to check; the TRUE returned
// then says nothing about success.
template <class V>
BOOL LoadFrom(V& v, const std::vector<BYTE>& data, uint64_t* bytes = nullptr) {
  CMemFile mem(data.data(), data.size());
  CArchive ar(&mem, CArchive::load);
  if (bytes) {
    *bytes = v.Serialize(ar);
    return TRUE;
  }
  return v.Load(ar);
}

// The byte need must be worked out in more than 32 bits: a count of 0x40000000 times 4 wraps to 0
// and would seem to fit. A count of 10 needs 40 bytes where 20 follow.
TEST(Vector, LoadRoundTripAndCorruptCounts) {
  CVector<DWORD> d;
  ASSERT_TRUE(LoadFrom(d, Bytes({2, 0, 0, 0, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0})));
  EXPECT_EQ(Items(d), (std::vector<DWORD>{0x01020304, 0xA0B0C0D0}));
  uint64_t bytes = 0;
  LoadFrom(d, Bytes({1, 0, 0, 0, 9, 9, 9, 9}), &bytes);
  EXPECT_EQ(bytes, 8u);

  struct Case {
    const char* what;
    std::vector<BYTE> data;
  } cases[] = {
      {"count 10, 20 bytes",
       [] {
         auto b = Bytes({10, 0, 0, 0});
         b.resize(24, 7);
         return b;
       }()},
      {"huge count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4})},
      {"count overflowing 32 bits in bytes", Bytes({0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4})},
      {"no count", Bytes({1, 0})},
  };
  for (const Case& c : cases) {
    CVector<DWORD> v = Filled(3);
    EXPECT_FALSE(LoadFrom(v, c.data)) << c.what;
    EXPECT_EQ(v.GetSize(), 0u) << c.what;
    EXPECT_EQ(v.GetCapacity(), 4u) << c.what;  // nothing sized by the corrupt count
    CVector<DWORD> w;
    // Set to a nonzero value first, so that the 0 expected must come from Serialize.
    bytes = 1;
    if (c.data.size() >= 4) {
      LoadFrom(w, c.data, &bytes);
      EXPECT_EQ(bytes, 0u) << c.what;
    }
  }
}

// Here the elements vary in size, so a failure can come midway: the second text claims 5 bytes and
// has 1.
TEST(Vector, ClassElementLoadFailureIsReported) {
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    BOOL ok;
  } cases[] = {
      {"whole", Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}), TRUE},
      {"second text short", Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 5, 0, 0, 0, 'b'}), FALSE},
      {"huge element count", Bytes({0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}), FALSE},
  };
  for (const Case& c : cases) {
    CVector<CByteString> v;
    EXPECT_EQ(LoadFrom(v, c.data), c.ok) << c.what;
  }
  CVector<CByteString> v;
  ASSERT_TRUE(LoadFrom(v, Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0})));
  EXPECT_EQ(Texts(v), (std::vector<std::string>{"a", ""}));
}

// The same kind of cut makes a vector of DWORD return FALSE, as the "no count" case shows. Callers
// loading class elements must be ready for both a FALSE and an exception.
TEST(Vector, ClassElementArchiveErrorsPass) {
  // A count that is cut short is an archive error; class elements let it through.
  CVector<CByteString> v;
  auto data = Bytes({2, 0});
  CMemFile mem(data.data(), data.size());
  CArchive ar(&mem, CArchive::load);
  EXPECT_THROW(v.Load(ar), CArchiveException);
}

struct Keyed {
  DWORD key;
  DWORD payload;
};
// The payload takes no part, so a search can pass any value there. The leading :: is needed
// because this overload hides the global ones inside the namespace.
int CompareElements(const Keyed& a, const Keyed& b) { return ::CompareElements(a.key, b.key); }

// Elements keep the number they got when added, while a separate index gives the sorted order.
// Keys go in from 100 down to 10, so key 50 has number 5 and the last one, key 10, is first in the
// index.
TEST(IndexedVector, NumbersInAdditionOrderIndexSorted) {
  CIndexedVector<Keyed> v;
  for (DWORD k = 10; k > 0; --k) EXPECT_EQ(v.FindOrAdd(Keyed{k * 10, 100 - k}), static_cast<int>(10 - k));
  ASSERT_EQ(v.GetSize(), 10u);
  EXPECT_EQ(v.GetAt(0)->key, 100u);     // the first added
  EXPECT_EQ(v.IndexAt(0), v.GetAt(9));  // the last added sorts first
  for (UINT j = 0; j + 1 < v.GetIndexSize(); ++j) EXPECT_LT(v.IndexAt(j)->key, v.IndexAt(j + 1)->key);
  EXPECT_EQ(v.Find(Keyed{50, 0}), 5);
  EXPECT_EQ(v.Find(Keyed{55, 0}), -1);
  EXPECT_EQ(v.Find(Keyed{5, 0}), -1);
  EXPECT_EQ(v.FindKey([](const Keyed& e) { return ::CompareElements(e.key, DWORD{30}); }), 7);
  // Growth re-points the index into the new storage.
  for (DWORD k = 1000; k < 1300; ++k) v.FindOrAdd(Keyed{k, 0});
  EXPECT_EQ(v.GetIndexSize(), 310u);
  EXPECT_EQ(v.Find(Keyed{10, 0}), 9);
  EXPECT_EQ(v.IndexAt(309)->key, 1299u);
  for (UINT j = 0; j < v.GetIndexSize(); ++j) {
    // An index entry still pointing into the old storage would give a number outside 0 to 309.
    int n = v.ElementNumber(v.IndexAt(j));
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 310);
  }
}

TEST(IndexedVector, LoadRebuildsTheIndex) {
  CIndexedVector<Keyed> v;
  for (DWORD k : {5, 1, 3}) v.FindOrAdd(Keyed{k, k});
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ASSERT_TRUE(v.Store(ar));
    ar.Close();
  }
  // Storing left the position at the end of the file; without the rewind the load would find no
  // data.
  mem.SeekToBegin();
  CIndexedVector<Keyed> w;
  CArchive ar(&mem, CArchive::load);
  ASSERT_TRUE(w.Load(ar));
  ASSERT_EQ(w.GetIndexSize(), 3u);
  EXPECT_EQ(w.IndexAt(0)->key, 1u);
  // Key 5 was added first and keeps number 0 after loading, though it sorts last: the elements are
  // stored in addition order and not in index order.
  EXPECT_EQ(w.Find(Keyed{5, 0}), 0);
  EXPECT_EQ(w.FindOrAdd(Keyed{4, 0}), 3);
  // Changing the capacity can move the elements, so the index must follow; the sorted keys are now
  // 1, 3, 4, 5.
  w.SetCapacity(100);
  EXPECT_EQ(w.Find(Keyed{4, 0}), 3);
  EXPECT_EQ(w.IndexAt(2)->key, 4u);
}

}  // namespace
