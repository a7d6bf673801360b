// A sorted sequence of 32-bit element numbers kept in blocks of up to 512,
// for tables that find their records by key without moving them. A search
// is a binary search over the blocks and then within one block; an
// insertion moves at most one block's numbers (and, when a block splits,
// the block pointers), so adding to a table of millions stays cheap where
// one flat sorted array would move megabytes per insertion. The order is
// the caller's: every search passes a comparison of an element number with
// the key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "foundation/vector.h"
#include "platform/types.h"

class CSortedBlocks {
 public:
  static constexpr UINT BlockSize = 512;

  // A position in the sequence: a block and an offset inside it.
  struct CPlace {
    UINT block = 0;
    UINT offset = 0;
  };

  CSortedBlocks() = default;
  CSortedBlocks(const CSortedBlocks&) = delete;
  CSortedBlocks& operator=(const CSortedBlocks&) = delete;
  ~CSortedBlocks() { Free(); }

  UINT GetCount() const { return m_Count; }
  BOOL IsEmpty() const { return m_Count == 0; }

  // cmp(number) compares the element `number` with the key: negative when
  // the element sorts before it, 0 when equal, positive after. The place of
  // an equal element (found) or where the key belongs.
  template <class Cmp>
  CPlace Search(Cmp&& cmp, bool& found) const {
    found = false;
    UINT blocks = m_Blocks.GetSize();
    if (blocks == 0) return CPlace{};
    // The first block whose last number is not before the key.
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

  // The number at a place that holds one.
  DWORD At(CPlace p) const { return m_Blocks[p.block]->items[p.offset]; }

  // Puts the number at the place (as given by Search for its key).
  void Insert(CPlace at, DWORD number) {
    if (m_Blocks.IsEmpty()) {
      AddBlock(0);
      at = CPlace{};
    }
    CBlock* b = m_Blocks[at.block];
    if (b->count == BlockSize) {
      // The end of a full block is also the start of the next one, and its
      // start the end of the previous one: use a neighbour's room first.
      if (at.offset == BlockSize && at.block + 1 < m_Blocks.GetSize() &&
          m_Blocks[at.block + 1]->count < BlockSize) {
        at = CPlace{at.block + 1, 0};
      } else if (at.offset == 0 && at.block > 0 && m_Blocks[at.block - 1]->count < BlockSize) {
        at = CPlace{at.block - 1, m_Blocks[at.block - 1]->count};
      } else {
        at = Split(at);
      }
      b = m_Blocks[at.block];
    }
    std::memmove(b->items + at.offset + 1, b->items + at.offset,
                 static_cast<size_t>(b->count - at.offset) * sizeof(DWORD));
    b->items[at.offset] = number;
    ++b->count;
    ++m_Count;
  }

  // Replaces the contents by n numbers already in order.
  void Assign(const DWORD* sorted, UINT n) {
    Free();
    for (UINT done = 0; done < n;) {
      UINT take = std::min(BlockSize, n - done);
      CBlock* b = AddBlock(m_Blocks.GetSize());
      std::memcpy(b->items, sorted + done, static_cast<size_t>(take) * sizeof(DWORD));
      b->count = take;
      done += take;
    }
    m_Count = n;
  }

  // Calls f(number) for every number in order.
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
  void TakeFrom(CSortedBlocks& other) {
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
    DWORD items[BlockSize];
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
  // number. Appending at a block's end (or in front of its start) opens a
  // fresh block so that runs of additions at one spot fill blocks up;
  // elsewhere the block is halved.
  CPlace Split(CPlace at) {
    CBlock* b = m_Blocks[at.block];
    UINT cut = at.offset == BlockSize ? BlockSize : at.offset == 0 ? 0 : BlockSize / 2;
    CBlock* fresh = AddBlock(at.block + 1);
    fresh->count = b->count - cut;
    std::memcpy(fresh->items, b->items + cut, static_cast<size_t>(fresh->count) * sizeof(DWORD));
    b->count = cut;
    if (at.offset <= cut && b->count < BlockSize) return at;
    return CPlace{at.block + 1, at.offset - cut};
  }

  CVector<CBlock*> m_Blocks;
  UINT m_Count = 0;
};
