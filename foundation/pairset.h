// A sorted set of CIdPair values (ordered by the first value, then the
// second) kept in blocks of up to 256 pairs. A lookup is a binary search over
// the blocks and then within one block; an insertion or a removal moves at
// most one block's pairs (and, when a block splits or empties, the block
// pointers), so a set of millions of pairs changes in time that does not
// grow with its size, where one flat sorted array would move megabytes per
// change. The pairs with one first value are found as one run.
//
// Errors are std::bad_alloc from a failed allocation; the set is then as it
// was before the call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "foundation/vector.h"
#include "platform/types.h"

class CIdPairSet {
 public:
  static constexpr UINT BlockSize = 256;

  CIdPairSet() = default;
  CIdPairSet(const CIdPairSet&) = delete;
  CIdPairSet& operator=(const CIdPairSet&) = delete;
  ~CIdPairSet() { RemoveAll(); }

  UINT GetSize() const { return m_Count; }
  BOOL IsEmpty() const { return m_Count == 0; }

  void RemoveAll() {
    for (CBlock* b : m_Blocks) delete b;
    m_Blocks.Free();
    m_Count = 0;
  }

  BOOL Contains(const CIdPair& pair) const {
    CPlace p = LowerBound(pair);
    return p.block < m_Blocks.GetSize() && Equal(At(p), pair);
  }

  // TRUE when the pair was added, FALSE when it was there already.
  BOOL Insert(const CIdPair& pair) {
    if (m_Blocks.IsEmpty()) {
      CBlock* b = AddBlock(0);
      b->items[0] = pair;
      b->count = 1;
      m_Count = 1;
      return TRUE;
    }
    CPlace p = LowerBound(pair);
    if (p.block < m_Blocks.GetSize() && Equal(At(p), pair)) return FALSE;
    if (p.block == m_Blocks.GetSize()) p = CPlace{p.block - 1, m_Blocks[p.block - 1]->count};
    CBlock* b = m_Blocks[p.block];
    if (b->count == BlockSize) {
      // Halve the block; the pair goes into the half that covers its place.
      CBlock* fresh = AddBlock(p.block + 1);
      const UINT cut = BlockSize / 2;
      fresh->count = BlockSize - cut;
      std::memcpy(fresh->items, b->items + cut, fresh->count * sizeof(CIdPair));
      b->count = cut;
      if (p.offset > cut) {
        p = CPlace{p.block + 1, p.offset - cut};
        b = fresh;
      }
    }
    std::memmove(b->items + p.offset + 1, b->items + p.offset, (b->count - p.offset) * sizeof(CIdPair));
    b->items[p.offset] = pair;
    ++b->count;
    ++m_Count;
    return TRUE;
  }

  // TRUE when the pair was there.
  BOOL Remove(const CIdPair& pair) {
    CPlace p = LowerBound(pair);
    if (p.block >= m_Blocks.GetSize() || !Equal(At(p), pair)) return FALSE;
    RemoveRun(p, 1);
    return TRUE;
  }

  // Whether a pair with this first value is in the set.
  BOOL HasFirst(DWORD first) const {
    CPlace p = LowerBound(CIdPair(first, 0));
    return p.block < m_Blocks.GetSize() && At(p).first == first;
  }

  // The second values of the pairs with this first value, in order.
  CVector<DWORD> GetSeconds(DWORD first) const {
    CVector<DWORD> seconds;
    for (CPlace p = LowerBound(CIdPair(first, 0)); p.block < m_Blocks.GetSize() && At(p).first == first;
         Next(p))
      seconds.Append(At(p).second);
    return seconds;
  }

  // Removes the pairs with this first value; how many there were.
  UINT RemoveFirst(DWORD first) {
    UINT removed = 0;
    for (;;) {
      CPlace p = LowerBound(CIdPair(first, 0));
      if (p.block >= m_Blocks.GetSize() || At(p).first != first) return removed;
      const CBlock* b = m_Blocks[p.block];
      UINT n = 0;
      while (p.offset + n < b->count && b->items[p.offset + n].first == first) ++n;
      RemoveRun(p, n);
      removed += n;
    }
  }

  // Calls f(pair) for every pair in order.
  template <class F>
  void ForEach(F&& f) const {
    for (const CBlock* b : m_Blocks)
      for (UINT i = 0; i < b->count; ++i) f(b->items[i]);
  }

 private:
  struct CBlock {
    UINT count = 0;
    CIdPair items[BlockSize];
  };
  struct CPlace {
    UINT block = 0;
    UINT offset = 0;
  };

  static BOOL Equal(const CIdPair& a, const CIdPair& b) { return a.first == b.first && a.second == b.second; }
  static BOOL Less(const CIdPair& a, const CIdPair& b) { return CompareElements(a, b) < 0; }

  const CIdPair& At(CPlace p) const { return m_Blocks[p.block]->items[p.offset]; }

  void Next(CPlace& p) const {
    if (++p.offset == m_Blocks[p.block]->count) p = CPlace{p.block + 1, 0};
  }

  // The first pair not below the key; {block count, 0} when there is none.
  CPlace LowerBound(const CIdPair& key) const {
    const UINT blocks = m_Blocks.GetSize();
    UINT lo = 0, hi = blocks;
    while (lo < hi) {
      UINT mid = lo + (hi - lo) / 2;
      const CBlock* b = m_Blocks[mid];
      if (Less(b->items[b->count - 1], key))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == blocks) return CPlace{blocks, 0};
    const CBlock* b = m_Blocks[lo];
    const CIdPair* at = std::lower_bound(b->items, b->items + b->count, key, Less);
    return CPlace{lo, static_cast<UINT>(at - b->items)};
  }

  // Removes n pairs of one block from the place on; an emptied block goes.
  void RemoveRun(CPlace p, UINT n) {
    CBlock* b = m_Blocks[p.block];
    std::memmove(b->items + p.offset, b->items + p.offset + n, (b->count - p.offset - n) * sizeof(CIdPair));
    b->count -= n;
    m_Count -= n;
    if (b->count == 0) {
      delete b;
      m_Blocks.RemoveAt(p.block);
    }
  }

  CBlock* AddBlock(UINT position) {
    CBlock* b = new CBlock;
    if (m_Blocks.InsertAt(b, position) < 0) {
      delete b;
      throw std::bad_alloc();
    }
    return b;
  }

  CVector<CBlock*> m_Blocks;
  UINT m_Count = 0;
};
