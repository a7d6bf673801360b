#include "foundation/stringpool.h"

#include <cstring>

CStringPool::CStringPool(UINT capacity, WORD growBy) : m_text(0, 0xFFFF), m_offsets(capacity, growBy, m_text) {}

CStringPool::~CStringPool() = default;

int CStringPool::COffsets::CompareIndexed(const DWORD& a, const DWORD& b) const {
  int c = std::strcmp(m_text.PtrAt(a), m_text.PtrAt(b));
  if (c != 0) return c;
  return CompareElements(a, b);
}

void CStringPool::COffsets::TakeFrom(COffsets& other) {
  if (this == &other) return;
  Free();
  // The index points into the element storage, which moves over unchanged.
  CVector<DWORD>::TakeFrom(other);
  indexFirst = other.indexFirst;
  indexEnd = other.indexEnd;
  other.indexFirst = other.indexEnd = nullptr;
}

UINT CStringPool::Place(const char* text, bool& found) const {
  UINT lo = 0, hi = m_offsets.GetIndexSize();
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    if (std::strcmp(m_text.PtrAt(*m_offsets.IndexAt(mid)), text) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < m_offsets.GetIndexSize() && std::strcmp(m_text.PtrAt(*m_offsets.IndexAt(lo)), text) == 0;
  return lo;
}

int CStringPool::Lookup(DWORD offset, BOOL insert) {
  bool found = false;
  UINT place = Place(m_text.PtrAt(offset), found);
  if (found) return m_offsets.ElementNumber(m_offsets.IndexAt(place));
  return insert ? m_offsets.AppendAt(offset, place) : -1;
}

int CStringPool::Find(const char* text) const {
  bool found = false;
  UINT place = Place(text ? text : "", found);
  return found ? m_offsets.ElementNumber(m_offsets.IndexAt(place)) : -1;
}

int CStringPool::Add(const char* text) {
  if (text == nullptr) text = "";
  const UINT start = m_text.GetSize();
  const size_t length = std::strlen(text);
  if (start + length + 1 > CByteString::kMaxCount) return -1;
  // The append copies a text that lies in the buffer itself (GetAt of this
  // pool) before the buffer can move.
  m_text.AppendBytes(text, static_cast<UINT>(length));
  m_text.AppendChar('\0');
  const int count = static_cast<int>(GetSize());
  int number = Lookup(start, TRUE);
  if (number < count) m_text.Truncate(start);  // known text, or no room for a number
  return number;
}

void CStringPool::Take(CStringPool& other) {
  if (this == &other) return;
  m_text.TakeFrom(other.m_text);
  m_offsets.TakeFrom(other.m_offsets);
}

void CStringPool::Free() {
  m_text.Free();
  m_offsets.Free();
}

void CStringPool::FreeIndex() { m_offsets.Free(); }

void CStringPool::Store(CArchive& ar) const {
  ar << static_cast<DWORD>(GetSize());
  ar << static_cast<DWORD>(m_text.GetSize());
  if (!m_text.IsEmpty()) ar.Write(m_text.PtrAt(0), m_text.GetSize());
}

BOOL CStringPool::Load(CArchive& ar) {
  DWORD count = 0, length = 0;
  ar >> count >> length;
  Free();
  // Both numbers come from the file: nothing is sized before the bytes are
  // known to be there and to hold exactly count texts.
  if (length > ar.GetRemaining() || length >= CByteString::kMaxCount || !m_text.SetSize(length)) {
    Free();
    return FALSE;
  }
  if (length > 0 && ar.Read(m_text.PtrAt(0), length) != length) {
    Free();
    return FALSE;
  }
  // Store always ends the last text with its NUL; a block without one is
  // completed so that every text, and any added later, ends where it should.
  if (length > 0 && m_text[length - 1] != '\0') m_text.AppendChar('\0');
  const char* bytes = m_text.PtrAt(0);
  const UINT size = m_text.GetSize();
  UINT texts = 0;
  for (UINT i = 0; i < size; ++i)
    if (bytes[i] == '\0') ++texts;
  if (texts != count || !m_offsets.SetCapacity(count)) {
    Free();
    return FALSE;
  }
  for (UINT pos = 0, number = 0; pos < size; ++number) {
    m_offsets.AppendAt(pos, number);
    pos += static_cast<UINT>(std::strlen(bytes + pos)) + 1;
  }
  m_offsets.RebuildIndex();
  return TRUE;
}
