// The checksums of the local names in use: a set of 32-bit numbers that
// grows by one for every new file name. Kept in blocks, so adding to a set
// of millions moves at most a block; stored in a project file as one sorted
// vector.
#pragma once

#include "foundation/sortedblocks.h"
#include "foundation/vector.h"
#include "platform/archive.h"
#include "platform/types.h"

class CNameCrcSet {
 public:
  UINT GetSize() const { return m_Blocks.GetCount(); }
  BOOL Has(DWORD crc) const {
    bool found = false;
    m_Blocks.Search(Compare{crc}, found);
    return found ? TRUE : FALSE;
  }
  // TRUE when it was not in the set.
  BOOL Add(DWORD crc) {
    bool found = false;
    const CSortedBlocks::CPlace at = m_Blocks.Search(Compare{crc}, found);
    if (found) return FALSE;
    m_Blocks.Insert(at, crc);
    return TRUE;
  }
  // Replaces the set by numbers already sorted without repeats.
  void AssignSorted(const CVector<DWORD>& sorted) { m_Blocks.Assign(sorted.begin(), sorted.GetSize()); }
  CVector<DWORD> ToVector() const {
    CVector<DWORD> v(GetSize(), 0);
    m_Blocks.ForEach([&](DWORD crc) { v.Append(crc); });
    return v;
  }
  // The vector form of the project file (DWORD count, the numbers in
  // order), written from the blocks: a copy would be 4 bytes an entry more
  // at every save, when a run's memory is at its largest.
  [[nodiscard]] BOOL Store(CArchive& ar) const {
    try {
      ar << static_cast<DWORD>(GetSize());
      m_Blocks.ForEach([&](DWORD crc) { ar.Write(&crc, sizeof crc); });
    } catch (const CException&) {
      return FALSE;
    }
    return TRUE;
  }
  void Free() { m_Blocks.Free(); }
  void TakeFrom(CNameCrcSet& other) { m_Blocks.TakeFrom(other.m_Blocks); }

 private:
  struct Compare {
    DWORD crc;
    int operator()(DWORD n) const { return n < crc ? -1 : n > crc ? 1 : 0; }
  };
  CSortedBlocks m_Blocks;
};
