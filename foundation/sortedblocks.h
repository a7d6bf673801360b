// A sorted sequence kept in blocks: CBlockedSequence<T, N> holds values of
// T in blocks of up to N. A search is a binary search over the blocks and
// then within one block; an insertion or a removal moves at most one
// block's values (and, when a block splits or empties, the block pointers),
// so a sequence of millions changes in time that does not grow with its
// size, where one flat sorted array would move megabytes per change. The
// order is the caller's: every search passes a comparison of a value with
// the key.
//
// Two uses: CSortedBlocks, a sorted set of 32-bit values (the local-name
// checksums), and CIdPairSet, a sorted set of CIdPair values (by the first
// value, then the second) whose pairs with one first value are found as one
// run. Tables that find their records by key use a hash index
// (foundation/hashindex.h) instead.
//
// Errors are std::bad_alloc from a failed allocation; the sequence is then
// as it was before the call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "foundation/vector.h"
#include "platform/types.h"

template <class T, UINT N>
class CBlockedSequence {
 public:
  static constexpr UINT BlockSize = N;

  // A position in the sequence: a block and an offset inside it.
  struct CPlace {
    UINT block = 0;
    UINT offset = 0;
  };

  CBlockedSequence() = default;
  CBlockedSequence(const CBlockedSequence&) = delete;
  CBlockedSequence& operator=(const CBlockedSequence&) = delete;
  ~CBlockedSequence() { Free(); }

  UINT GetCount() const { return m_Count; }
  BOOL IsEmpty() const { return m_Count == 0; }

  // cmp(value) compares the value with the key: negative when it sorts
  // before it, 0 when equal, positive after. The place of an equal value
  // (found) or where the key belongs: past the last value of the last block
  // when every value sorts before it.
  template <class Cmp>
  CPlace Search(Cmp&& cmp, bool& found) const {
    found = false;
    UINT blocks = m_Blocks.GetSize();
    if (blocks == 0) return CPlace{};
    // The first block whose last value is not before the key.
    UINT lo = 0, hi = blocks;
    while (lo < hi) {
      UINT mid = lo + (hi - lo) / 2;
      const CBlock* b = m_Blocks[mid];
      if (cmp(b->items[b->count - 1]) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == blocks) return CPlace{blocks - 1, m_Blocks[blocks - 1]->count};
    const CBlock* b = m_Blocks[lo];
    UINT offset = vector_detail::BinaryPlace(
        b->count, [&](UINT i) { return cmp(b->items[i]); }, found);
    return CPlace{lo, offset};
  }

  // The value at a place that holds one.
  const T& At(CPlace p) const { return m_Blocks[p.block]->items[p.offset]; }
  // Whether the place holds a value (a search's place past the end does not).
  bool Holds(CPlace p) const { return p.block < m_Blocks.GetSize() && p.offset < m_Blocks[p.block]->count; }
  // The place after p, which holds a value; past the end after the last.
  CPlace Next(CPlace p) const {
    return ++p.offset == m_Blocks[p.block]->count && p.block + 1 < m_Blocks.GetSize() ? CPlace{p.block + 1, 0}
                                                                                      : p;
  }
  // The number of values held from the place to the end of its block.
  UINT LeftInBlock(CPlace p) const { return m_Blocks[p.block]->count - p.offset; }

  // Puts the value at the place (as given by Search for its key).
  void Insert(CPlace at, const T& value) {
    if (m_Blocks.IsEmpty()) {
      AddBlock(0);
      at = CPlace{};
    }
    CBlock* b = m_Blocks[at.block];
    if (b->count == BlockSize) {
      // The end of a full block is also the start of the next one, and its
      // start the end of the previous one: use a neighbour's room first,
      // else make room by moving one value over to a neighbour, and split
      // only when both are full, so that blocks stay well filled wherever
      // the values arrive.
      const bool nextHasRoom = at.block + 1 < m_Blocks.GetSize() && m_Blocks[at.block + 1]->count < BlockSize;
      const bool previousHasRoom = at.block > 0 && m_Blocks[at.block - 1]->count < BlockSize;
      if (at.offset == BlockSize && nextHasRoom) {
        at = CPlace{at.block + 1, 0};
      } else if (at.offset == 0 && previousHasRoom) {
        at = CPlace{at.block - 1, m_Blocks[at.block - 1]->count};
      } else if (nextHasRoom) {
        CBlock* next = m_Blocks[at.block + 1];
        std::memmove(next->items + 1, next->items, static_cast<size_t>(next->count) * sizeof(T));
        next->items[0] = b->items[--b->count];
        ++next->count;
      } else if (previousHasRoom) {
        CBlock* previous = m_Blocks[at.block - 1];
        previous->items[previous->count++] = b->items[0];
        std::memmove(b->items, b->items + 1, static_cast<size_t>(--b->count) * sizeof(T));
        --at.offset;
      } else {
        at = Split(at);
      }
      b = m_Blocks[at.block];
    }
    std::memmove(b->items + at.offset + 1, b->items + at.offset,
                 static_cast<size_t>(b->count - at.offset) * sizeof(T));
    b->items[at.offset] = value;
    ++b->count;
    ++m_Count;
  }

  // Removes n values of one block from the place on (n <= LeftInBlock); an
  // emptied block goes.
  void Remove(CPlace p, UINT n) {
    CBlock* b = m_Blocks[p.block];
    std::memmove(b->items + p.offset, b->items + p.offset + n,
                 static_cast<size_t>(b->count - p.offset - n) * sizeof(T));
    b->count -= n;
    m_Count -= n;
    if (b->count == 0) {
      delete b;
      m_Blocks.RemoveAt(p.block);
    }
  }

  // Replaces the contents by n values already in order.
  void Assign(const T* sorted, UINT n) {
    Free();
    for (UINT done = 0; done < n;) {
      UINT take = std::min(BlockSize, n - done);
      CBlock* b = AddBlock(m_Blocks.GetSize());
      std::memcpy(b->items, sorted + done, static_cast<size_t>(take) * sizeof(T));
      b->count = take;
      done += take;
    }
    m_Count = n;
  }

  // Calls f(value) for every value in order.
  template <class F>
  void ForEach(F&& f) const {
    for (const CBlock* b : m_Blocks)
      for (UINT i = 0; i < b->count; ++i) f(b->items[i]);
  }

  void Free() {
    for (CBlock* b : m_Blocks) delete b;
    m_Blocks.Free();
    m_Count = 0;
  }
  // Takes the other's blocks; the other is left empty.
  void TakeFrom(CBlockedSequence& other) {
    if (this == &other) return;
    Free();
    m_Blocks.TakeFrom(other.m_Blocks);
    m_Count = other.m_Count;
    other.m_Count = 0;
  }

  // Heap bytes held (blocks and the block list).
  std::size_t GetMemoryBytes() const {
    return static_cast<std::size_t>(m_Blocks.GetSize()) * sizeof(CBlock) +
           static_cast<std::size_t>(m_Blocks.GetCapacity()) * sizeof(CBlock*);
  }

 private:
  struct CBlock {
    UINT count = 0;
    T items[BlockSize];
  };

  CBlock* AddBlock(UINT position) {
    CBlock* b = new CBlock;
    if (m_Blocks.InsertAt(b, position) < 0) {
      delete b;
      throw std::bad_alloc();
    }
    return b;
  }

  // Splits the full block of the place and gives the place of the new
  // value. Appending at a block's end (or in front of its start) opens a
  // fresh block so that runs of additions at one spot fill blocks up;
  // elsewhere the block is halved.
  CPlace Split(CPlace at) {
    CBlock* b = m_Blocks[at.block];
    UINT cut = at.offset == BlockSize ? BlockSize : at.offset == 0 ? 0 : BlockSize / 2;
    CBlock* fresh = AddBlock(at.block + 1);
    fresh->count = b->count - cut;
    std::memcpy(fresh->items, b->items + cut, static_cast<size_t>(fresh->count) * sizeof(T));
    b->count = cut;
    if (at.offset <= cut && b->count < BlockSize) return at;
    return CPlace{at.block + 1, at.offset - cut};
  }

  CVector<CBlock*> m_Blocks;
  UINT m_Count = 0;
};

using CSortedBlocks = CBlockedSequence<DWORD, 512>;

class CIdPairSet {
 public:
  CIdPairSet() = default;
  CIdPairSet(const CIdPairSet&) = delete;
  CIdPairSet& operator=(const CIdPairSet&) = delete;

  UINT GetSize() const { return m_Pairs.GetCount(); }
  BOOL IsEmpty() const { return m_Pairs.IsEmpty(); }
  void RemoveAll() { m_Pairs.Free(); }

  BOOL Contains(const CIdPair& pair) const {
    bool found = false;
    Find(pair, found);
    return found;
  }

  // TRUE when the pair was added, FALSE when it was there already.
  BOOL Insert(const CIdPair& pair) {
    bool found = false;
    const Sequence::CPlace at = Find(pair, found);
    if (found) return FALSE;
    m_Pairs.Insert(at, pair);
    return TRUE;
  }

  // TRUE when the pair was there.
  BOOL Remove(const CIdPair& pair) {
    bool found = false;
    const Sequence::CPlace at = Find(pair, found);
    if (!found) return FALSE;
    m_Pairs.Remove(at, 1);
    return TRUE;
  }

  // Whether a pair with this first value is in the set.
  BOOL HasFirst(DWORD first) const {
    const Sequence::CPlace at = FirstOf(first);
    return m_Pairs.Holds(at) && m_Pairs.At(at).first == first;
  }

  // The second values of the pairs with this first value, in order.
  CVector<DWORD> GetSeconds(DWORD first) const {
    CVector<DWORD> seconds;
    Sequence::CPlace at = FirstOf(first);
    while (m_Pairs.Holds(at) && m_Pairs.At(at).first == first) {
      seconds.Append(m_Pairs.At(at).second);
      at = m_Pairs.Next(at);
    }
    return seconds;
  }

  // Removes the pairs with this first value; how many there were.
  UINT RemoveFirst(DWORD first) {
    UINT removed = 0;
    for (;;) {
      const Sequence::CPlace at = FirstOf(first);
      if (!m_Pairs.Holds(at) || m_Pairs.At(at).first != first) return removed;
      // The run within this block; the next pass takes the next block's.
      UINT n = 1;
      const UINT left = m_Pairs.LeftInBlock(at);
      while (n < left && m_Pairs.At(Sequence::CPlace{at.block, at.offset + n}).first == first) ++n;
      m_Pairs.Remove(at, n);
      removed += n;
    }
  }

  // Calls f(pair) for every pair in order.
  template <class F>
  void ForEach(F&& f) const {
    m_Pairs.ForEach(f);
  }

 private:
  using Sequence = CBlockedSequence<CIdPair, 256>;

  Sequence::CPlace Find(const CIdPair& key, bool& found) const {
    return m_Pairs.Search([&](const CIdPair& p) { return CompareElements(p, key); }, found);
  }
  // The first pair with the value first, or where it would be.
  Sequence::CPlace FirstOf(DWORD first) const {
    bool found = false;
    return Find(CIdPair(first, 0), found);
  }

  Sequence m_Pairs;
};
