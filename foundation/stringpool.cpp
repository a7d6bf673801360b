#include "foundation/stringpool.h"

#include <algorithm>
#include <cstring>
#include <vector>

CStringPool::CStringPool(UINT capacity, WORD growBy) : m_text(0, 0xFFFF), m_offsets(capacity, growBy) {}

CStringPool::~CStringPool() = default;

int CStringPool::Search(const char* key, CSortedBlocks::CPlace& place) const {
  auto cmp = [&](DWORD number) { return std::strcmp(GetAt(number), key); };
  bool found = false;
  place = m_index.Search(cmp, found);
  if (!found) return -1;
  // The search stops at the first block whose last text is not below the
  // key, so the first equal text is in this block: step back to it.
  while (place.offset > 0 && cmp(m_index.At(CSortedBlocks::CPlace{place.block, place.offset - 1})) == 0)
    --place.offset;
  return static_cast<int>(m_index.At(place));
}

int CStringPool::Lookup(DWORD offset, BOOL insert) {
  CSortedBlocks::CPlace place;
  int number = Search(m_text.PtrAt(offset), place);
  if (number >= 0 || !insert) return number;
  const UINT next = m_offsets.GetSize();
  if (m_offsets.Append(offset) < 0) return -1;
  try {
    m_index.Insert(place, next);
  } catch (...) {
    m_offsets.RemoveTail(1);
    throw;
  }
  return static_cast<int>(next);
}

int CStringPool::Find(const char* text) const {
  CSortedBlocks::CPlace place;
  return Search(text ? text : "", place);
}

UINT CStringPool::GetSortedNumber(UINT k) const {
  UINT position = 0, number = 0;
  m_index.ForEach([&](DWORD n) {
    if (position++ == k) number = n;
  });
  return number;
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
  m_index.TakeFrom(other.m_index);
}

void CStringPool::Free() {
  m_text.Free();
  FreeIndex();
}

void CStringPool::FreeIndex() {
  m_offsets.Free();
  m_index.Free();
}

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
  for (UINT pos = 0; pos < size;) {
    m_offsets.Append(pos);
    pos += static_cast<UINT>(std::strlen(bytes + pos)) + 1;
  }
  // Sorted once: by text, equal texts by number, so the lowest answers.
  std::vector<DWORD> sorted(count);
  for (DWORD number = 0; number < count; ++number) sorted[number] = number;
  std::sort(sorted.begin(), sorted.end(), [this](DWORD a, DWORD b) {
    int c = std::strcmp(GetAt(a), GetAt(b));
    return c != 0 ? c < 0 : a < b;
  });
  m_index.Assign(sorted.data(), count);
  return TRUE;
}
