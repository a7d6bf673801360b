// An index of the numbers 0..n-1 of a table (a string pool's texts, the URL
// table's records) by a hash of their keys, so that finding a number from its
// key costs one hash and, nearly always, one comparison of keys, whatever the
// table's size. The table keeps the keys; the index keeps only numbers.
//
// Open addressing with linear probing in an array of 32-bit slots, at most
// three quarters full; it grows by a third, not twice, since the indexes of a
// large project are among its largest blocks. A slot holds number + 1 in its
// low bits (0: empty) and the key hash's high bits above them, so a probe
// compares a key only when those bits agree. Numbers go in in increasing order and are
// never removed, so among equal keys (only a damaged file has them) the
// lowest number is met first and answers; growing puts them in again in
// number order, which keeps that.
//
// Errors are std::bad_alloc from a failed allocation; the index is then as
// it was before the call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/types.h"

// A 64-bit hash of n bytes, seeded once per process, so that texts chosen to
// collide under one run's hash do not collide under the next one's.
std::uint64_t HashBytes(const char* p, std::size_t n);
// A 64-bit hash of two 64-bit values, seeded likewise.
std::uint64_t HashWords(std::uint64_t a, std::uint64_t b);

class CHashIndex {
 public:
  CHashIndex() = default;
  CHashIndex(const CHashIndex&) = delete;
  CHashIndex& operator=(const CHashIndex&) = delete;
  ~CHashIndex() { Free(); }

  // The numbers held: 0..GetCount()-1.
  UINT GetCount() const { return m_Count; }

  // The lowest number whose key has this hash and for which equal(number)
  // holds, or -1.
  template <class Equal>
  int Find(std::uint64_t hash, Equal&& equal) const {
    if (m_Count == 0) return -1;
    const DWORD tag = Tag(hash);
    for (UINT i = Home(hash);; i = Next(i)) {
      const DWORD slot = m_Slots[i];
      if (slot == 0) return -1;
      if ((slot & ~m_Mask) == tag && equal(static_cast<UINT>((slot & m_Mask) - 1)))
        return static_cast<int>((slot & m_Mask) - 1);
    }
  }

  // Find, else the next number (GetCount()) is added with this hash and
  // given. hashOf(k) gives the hash of number k's key, for putting the
  // numbers in again when the array grows; it and equal are asked only
  // about numbers held before the call.
  template <class Equal, class HashOf>
  int FindOrAdd(std::uint64_t hash, Equal&& equal, HashOf&& hashOf) {
    if (m_Count + 1 > m_Capacity - m_Capacity / 4) {
      const int found = Find(hash, equal);
      if (found >= 0) return found;
      Grow(m_Count + 1, hashOf);
    }
    const DWORD tag = Tag(hash);
    UINT i = Home(hash);
    for (;; i = Next(i)) {
      const DWORD slot = m_Slots[i];
      if (slot == 0) break;
      if ((slot & ~m_Mask) == tag && equal(static_cast<UINT>((slot & m_Mask) - 1)))
        return static_cast<int>((slot & m_Mask) - 1);
    }
    // The probe ended at the first empty slot of the key's run: its place.
    m_Slots[i] = tag | (m_Count + 1);
    return static_cast<int>(m_Count++);
  }

  // Made again for the numbers 0..n-1.
  template <class HashOf>
  void Rebuild(UINT n, HashOf&& hashOf) {
    Free();
    if (n == 0) return;
    Grow(n, hashOf, 0);
    for (UINT k = 0; k < n; ++k) Put(hashOf(k), k);
    m_Count = n;
  }

  void Free() {
    std::free(m_Slots);
    m_Slots = nullptr;
    m_Capacity = 0;
    m_Mask = 0;
    m_Count = 0;
  }
  // Takes the other's array; the other is left empty.
  void TakeFrom(CHashIndex& other) {
    if (this == &other) return;
    Free();
    m_Slots = other.m_Slots;
    m_Capacity = other.m_Capacity;
    m_Mask = other.m_Mask;
    m_Count = other.m_Count;
    other.m_Slots = nullptr;
    other.m_Capacity = 0;
    other.m_Mask = 0;
    other.m_Count = 0;
  }

  std::size_t GetMemoryBytes() const { return std::size_t{m_Capacity} * sizeof(DWORD); }

 private:
  static constexpr UINT kMinCapacity = 16;
  static constexpr UINT kMaxCapacity = 0x80000000u;

  // The low half of the hash scaled to the array (multiply and shift, as
  // the array's length is no power of two); the tag takes the high half.
  UINT Home(std::uint64_t hash) const {
    return static_cast<UINT>((std::uint64_t{static_cast<DWORD>(hash)} * m_Capacity) >> 32);
  }
  UINT Next(UINT i) const { return i + 1 == m_Capacity ? 0 : i + 1; }
  DWORD Tag(std::uint64_t hash) const { return static_cast<DWORD>(hash >> 32) & ~m_Mask; }

  // Into an array known to have room, number k not yet in it.
  void Put(std::uint64_t hash, UINT k) {
    UINT i = Home(hash);
    while (m_Slots[i] != 0) i = Next(i);
    m_Slots[i] = Tag(hash) | (k + 1);
  }

  // An array with room for `need` numbers and a third more; the `keep`
  // numbers held now are put in again, in number order, from their keys. The
  // array is resized in place where the allocator can (a large one is
  // remapped, not copied), so a large index does not hold its old and its
  // new array at once when it grows: after the tables themselves they are a
  // run's largest blocks.
  template <class HashOf>
  void Grow(UINT need, HashOf&& hashOf, UINT keep) {
    // Three quarters full at most: need * 4 / 3 slots, and a third more.
    const std::uint64_t wanted =
        std::max<std::uint64_t>(kMinCapacity, (std::uint64_t{need} * 4 / 3 + 1) * 4 / 3);
    if (wanted > kMaxCapacity) throw std::bad_alloc();
    const UINT capacity = static_cast<UINT>(wanted);
    auto* fresh = static_cast<DWORD*>(std::realloc(m_Slots, std::size_t{capacity} * sizeof(DWORD)));
    if (fresh == nullptr) throw std::bad_alloc();
    std::memset(fresh, 0, std::size_t{capacity} * sizeof(DWORD));
    m_Slots = fresh;
    m_Capacity = capacity;
    // The low bits that hold a number + 1 (at most the capacity).
    UINT mask = kMinCapacity - 1;
    while (mask < capacity) mask = mask * 2 + 1;
    m_Mask = mask;
    for (UINT k = 0; k < keep; ++k) Put(hashOf(k), k);
  }
  // An array that holds one more: a third larger than the last.
  template <class HashOf>
  void Grow(UINT need, HashOf&& hashOf) {
    Grow(need, hashOf, m_Count);
  }

  DWORD* m_Slots = nullptr;
  UINT m_Capacity = 0;
  UINT m_Mask = 0;  // the low bits of a slot, its number + 1: 2^k - 1, at least m_Capacity
  UINT m_Count = 0;
};
