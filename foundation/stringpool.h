// Interned texts: each distinct text is stored once and known by a number,
// given in order of first addition and never changed. A number is found from
// its text through a hash index of the numbers: one hash of the text and, as
// a rule, one comparison, in a pool of any size. Texts hold no NUL.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/bytestring.h"
#include "foundation/hashindex.h"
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
  // The same for the first `length` bytes of the text (up to a NUL among
  // them), which need not be terminated.
  int Add(const char* text, UINT length);
  // The number of the equal text, or -1; the pool is not changed.
  int Find(const char* text) const;
  int Find(const char* text, UINT length) const;
  // The text of a number below the count (not checked).
  const char* GetAt(UINT number) const { return m_text.PtrAt(m_offsets[number]); }
  // Searches the index for the text that begins at the offset in the text
  // buffer: its number, else -1, or with the insert flag the offset is
  // appended as a new number. Among equal texts (only a damaged file has
  // them) the lowest number answers.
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
  // The number at position k (below the count) of the texts in strcmp
  // order, equal texts by number. The order is made when first asked for
  // after a change and kept until the next: for checks, not for lookups.
  UINT GetSortedNumber(UINT k) const;

  // Raised whenever any pool lets its numbers go (Free, FreeIndex, Take,
  // Load, destruction). While it stays the same, every number read from a
  // pool still names the text it named then, so a result made from a
  // record's pool numbers can be kept without comparing the texts again.
  static std::uint64_t GetGeneration() { return s_Generation.load(std::memory_order_relaxed); }

  // Heap bytes held by the texts, the offsets and the index.
  std::size_t GetMemoryBytes() const;

 private:
  static void NumbersLetGo() { s_Generation.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<std::uint64_t> s_Generation{0};

  // The lowest number of a text equal to the key of `length` bytes, else -1.
  int Search(const char* key, UINT length, std::uint64_t hash) const;
  // Whether text number k is the key of `length` bytes.
  bool Holds(UINT k, const char* key, UINT length) const;
  std::uint64_t HashOf(UINT k) const;
  // The index made again from every text.
  void RebuildIndex();

  CByteString m_text;
  // Element i: the offset of text number i in the text buffer.
  CVector<DWORD> m_offsets;
  CHashIndex m_index;
  mutable std::vector<DWORD> m_sorted;  // GetSortedNumber's order, empty until asked for
};
