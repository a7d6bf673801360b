#include "foundation/stringpool.h"

#include <algorithm>
#include <cstring>
#include <vector>

CStringPool::CStringPool(UINT capacity, WORD growBy) : m_text(0, 0xFFFF), m_offsets(capacity, growBy) {}

CStringPool::~CStringPool() { NumbersLetGo(); }

bool CStringPool::Holds(UINT k, const char* key, UINT length) const {
  const char* text = GetAt(k);
  return std::memcmp(text, key, length) == 0 && text[length] == '\0';
}

std::uint64_t CStringPool::HashOf(UINT k) const {
  const char* text = GetAt(k);
  return HashBytes(text, std::strlen(text));
}

int CStringPool::Search(const char* key, UINT length, std::uint64_t hash) const {
  return m_index.Find(hash, [&](UINT k) { return Holds(k, key, length); });
}

void CStringPool::RebuildIndex() {
  m_sorted.clear();
  m_index.Rebuild(m_offsets.GetSize(), [this](UINT k) { return HashOf(k); });
}

int CStringPool::Lookup(DWORD offset, BOOL insert) {
  const char* text = m_text.PtrAt(offset);
  const UINT length = static_cast<UINT>(std::strlen(text));
  const std::uint64_t hash = HashBytes(text, length);
  int number = Search(text, length, hash);
  if (number >= 0 || !insert) return number;
  const UINT next = m_offsets.GetSize();
  if (m_offsets.Append(offset) < 0) return -1;
  try {
    // Not there, so the index gives it the next number.
    m_index.FindOrAdd(
        hash, [](UINT) { return false; }, [this](UINT k) { return HashOf(k); });
  } catch (...) {
    m_offsets.RemoveTail(1);
    throw;
  }
  m_sorted.clear();
  return static_cast<int>(next);
}

int CStringPool::Find(const char* text) const {
  if (text == nullptr) text = "";
  return Find(text, static_cast<UINT>(std::strlen(text)));
}

int CStringPool::Find(const char* text, UINT length) const {
  if (text == nullptr) return Find("", 0);
  length = static_cast<UINT>(strnlen(text, length));
  return Search(text, length, HashBytes(text, length));
}

UINT CStringPool::GetSortedNumber(UINT k) const {
  if (m_sorted.size() != GetSize()) {
    m_sorted.resize(GetSize());
    for (UINT number = 0; number < GetSize(); ++number) m_sorted[number] = number;
    std::sort(m_sorted.begin(), m_sorted.end(), [this](DWORD a, DWORD b) {
      int c = std::strcmp(GetAt(a), GetAt(b));
      return c != 0 ? c < 0 : a < b;
    });
  }
  return m_sorted[k];
}

int CStringPool::Add(const char* text) {
  if (text == nullptr) text = "";
  return Add(text, static_cast<UINT>(std::strlen(text)));
}

int CStringPool::Add(const char* text, UINT length) {
  if (text == nullptr) return Add("", 0);
  length = static_cast<UINT>(strnlen(text, length));
  // Looked up first: a known text costs no copy.
  const std::uint64_t hash = HashBytes(text, length);
  const int known = Search(text, length, hash);
  if (known >= 0) return known;
  const UINT start = m_text.GetSize();
  if (std::uint64_t{start} + length + 1 > CByteString::kMaxCount) return -1;
  // The append copies a text that lies in the buffer itself (GetAt of this
  // pool) before the buffer can move.
  m_text.AppendBytes(text, length);
  m_text.AppendChar('\0');
  const UINT next = m_offsets.GetSize();
  if (m_offsets.Append(start) < 0) {
    m_text.Truncate(start);
    return -1;
  }
  try {
    m_index.FindOrAdd(
        hash, [](UINT) { return false; }, [this](UINT k) { return HashOf(k); });
  } catch (...) {
    m_offsets.RemoveTail(1);
    m_text.Truncate(start);
    throw;
  }
  m_sorted.clear();
  return static_cast<int>(next);
}

void CStringPool::Take(CStringPool& other) {
  if (this == &other) return;
  NumbersLetGo();
  m_text.TakeFrom(other.m_text);
  m_offsets.TakeFrom(other.m_offsets);
  m_index.TakeFrom(other.m_index);
  m_sorted.clear();
  other.m_sorted.clear();
}

void CStringPool::Free() {
  m_text.Free();
  FreeIndex();
}

void CStringPool::FreeIndex() {
  NumbersLetGo();
  m_offsets.Free();
  m_index.Free();
  m_sorted = std::vector<DWORD>();
}

std::size_t CStringPool::GetMemoryBytes() const {
  return std::size_t{m_text.GetCapacity()} + std::size_t{m_offsets.GetCapacity()} * sizeof(DWORD) +
         m_index.GetMemoryBytes();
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
  // Numbers go into the index in order, so among equal texts (a damaged
  // file) the lowest answers.
  try {
    RebuildIndex();
  } catch (const std::bad_alloc&) {
    Free();
    return FALSE;
  }
  return TRUE;
}
