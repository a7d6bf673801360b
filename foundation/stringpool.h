// Interned texts: each distinct text is stored once and known by a number,
// given in order of first addition and never changed. A number is found from
// its text by binary search over an index sorted by strcmp of the texts. The
// index is kept in blocks, so adding to a pool of millions of texts moves a
// block's worth of numbers, not the whole index.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/sortedblocks.h"
#include "foundation/vector.h"
#include "platform/archive.h"
#include "platform/types.h"

class CStringPool {
 public:
  // Capacity and grow-by of the offsets array; the text buffer grows by
  // 0xFFFF bytes until the owner sets another grow-by.
  explicit CStringPool(UINT capacity = 0, WORD growBy = 0);
  ~CStringPool();
  CStringPool(const CStringPool&) = delete;
  CStringPool& operator=(const CStringPool&) = delete;

  // The number of the equal text, else the text is appended and gets the
  // next number. A null text is the empty text. -1 only when the pool cannot
  // hold another text (over 2 GB of texts).
  int Add(const char* text);
  // The number of the equal text, or -1; the pool is not changed.
  int Find(const char* text) const;
  // The text of a number below the count (not checked).
  const char* GetAt(UINT number) const { return m_text.PtrAt(m_offsets[number]); }
  // Searches the index for the text that begins at the offset in the text
  // buffer: its number, else -1, or with the insert flag the offset is
  // appended as a new number at its sorted place. Among equal texts (only a
  // damaged file has them) the lowest number answers.
  int Lookup(DWORD offset, BOOL insert);

  // This pool's contents are freed and replaced by the other's; the other
  // is left empty.
  void Take(CStringPool& other);
  void Free();
  // Offsets and index freed, the text buffer kept.
  void FreeIndex();

  // DWORD count, DWORD byte length, the texts in number order each with its
  // NUL. Archive exceptions pass to the caller.
  void Store(CArchive& ar) const;
  // Replaces the pool by the stored form. FALSE, with the pool empty, when
  // the bytes are short or hold another number of texts than the count. A
  // last text without its NUL gets one. Archive exceptions pass to the
  // caller (the pool is then unchanged or empty).
  BOOL Load(CArchive& ar);

  UINT GetSize() const { return m_offsets.GetSize(); }
  UINT GetTextSize() const { return m_text.GetSize(); }
  const CByteString& GetTextBuffer() const { return m_text; }
  WORD GetGrowBy() const { return m_offsets.growBy; }
  void SetGrowBy(WORD growBy) { m_offsets.growBy = growBy; }
  WORD GetTextGrowBy() const { return m_text.growBy; }
  void SetTextGrowBy(WORD growBy) { m_text.growBy = growBy; }
  // The number at sorted position k of the index (k below the count); a
  // walk of the index, for checks rather than loops over large pools.
  UINT GetSortedNumber(UINT k) const;

 private:
  // The number of the lowest-numbered text equal to the key, else -1 with
  // the place where the key belongs.
  int Search(const char* key, CSortedBlocks::CPlace& place) const;

  CByteString m_text;
  // Element i: the offset of text number i in the text buffer.
  CVector<DWORD> m_offsets;
  // The numbers by text, equal texts (only a damaged file has them) by number.
  CSortedBlocks m_index;
};
