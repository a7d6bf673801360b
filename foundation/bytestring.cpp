/*
 * Implements a growable string of bytes over CVector<char>: the bytes run from pBegin to pEnd, may
 * include NULs, and pLimit ends the storage. Insertions and partial replacements pass through
 * Splice, while whole replacements go through Assign or CopyText, which fetch storage from
 * StorageToWrite without moving the old bytes. A spare byte past pEnd is normally kept for a
 * terminator, and Terminate grows the storage when it is missing. Searches work on the full size,
 * but methods that read the text as a C string stop at its first NUL. Splice and Assign throw
 * std::bad_alloc when storage fails, whereas SetSize and SetCapacity return FALSE.
 */
#include "foundation/bytestring.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/allocator.h"
#include "platform/codepage.h"

namespace {

// Character classes of the C locale, independent of the process locale:
// bytes 128..255 belong to none.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsPrint(char c) { return U(c) >= 0x20 && U(c) < 0x7F; }
inline bool IsSpace(char c) { return c == ' ' || (U(c) >= 9 && U(c) <= 13); }
inline bool IsCntrl(char c) { return U(c) < 0x20 || U(c) == 0x7F; }
inline bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsPunct(char c) { return IsPrint(c) && !IsAlnum(c) && c != ' '; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualBytes(const char* a, const char* b, size_t n, bool noCase) {
  if (!noCase) return std::memcmp(a, b, n) == 0;
  // Folding touches A to Z alone, so bytes from 128 up must match exactly whatever the code page.
  for (size_t i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A byte of a NUL-terminated set (NUL itself never belongs to one).
inline bool InSet(const char* set, char c) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

inline const char* OrEmpty(const char* text) { return text ? text : ""; }

// Widest field a format may ask for; the program's formats stay far below it.
constexpr size_t kMaxWidth = 1u << 16;

}  // namespace

// ---- construction and assignment

CByteString::CByteString(const char* text) : CVector<char>(static_cast<UINT>(SafeStrLen(text) + 1), 32) {
  size_t n = SafeStrLen(text);
  if (n) std::memcpy(pBegin, text, n);
  pEnd = pBegin + n;
  Seal();
}

CByteString::CByteString(UINT capacity, WORD growBy_, UINT size) : CVector<char>(0, growBy_) {
  if (capacity) SetCapacity(capacity);
  if (size) SetSize(size);
}

CByteString::CByteString(const CByteString& other) : CVector<char>(0, 32) { CopyText(other); }

CByteString& CByteString::operator=(const CByteString& other) {
  if (this != &other) {
    CopyText(other);
    growBy = other.growBy;
  }
  return *this;
}

// The array's own copy would size the storage to the bytes alone.
void CByteString::CopyText(const CByteString& other) {
  UINT n = other.GetSize();
  if (n >= kMaxCount) throw std::bad_alloc();
  if (n) {
    StorageToWrite(n, static_cast<uint64_t>(n) + 1);
    std::memcpy(pBegin, other.pBegin, n);
  }
  pEnd = pBegin + n;
  Seal();
}

// Makes room for n bytes and a terminator, dropping the present contents. The test is strict: for
// 10 bytes a capacity of 10 is replaced and 11 is kept. The caller must not pass on bytes that lie
// in the old block, which is why Assign checks Owns first.
void CByteString::StorageToWrite(UINT n, uint64_t capacity, bool reuse) {
  if (GetCapacity() > n) return;
  // Every byte up to the terminator is written by the caller, so they are
  // not cleared first, and the old bytes are not moved into the new storage.
  // The room past them is cleared as growth clears it.
  // A kept block where one serves is already faulted in (its room is left
  // as it was).
  std::size_t kept = 0;
  char* fresh = reuse ? static_cast<char*>(TakeLargeBlock(capacity, kept)) : nullptr;
  if (fresh)
    capacity = std::min<uint64_t>(kept, kMaxCount);
  else
    fresh = Allocate(capacity, static_cast<uint64_t>(n) + 1);
  // Released once the new block is in hand; pEnd then stays at the start until the caller has
  // copied its bytes and sets it.
  Release();
  pBegin = fresh;
  pEnd = fresh;
  pLimit = fresh + capacity;
}

// Takes over a block allocated with malloc, which then belongs to this string. Capacity must
// exceed size, because the terminator is written at storage[size].
void CByteString::Adopt(char* storage, UINT size, UINT capacity) noexcept {
  static_assert(kResizable, "a string's storage comes from malloc");
  Release();
  pBegin = storage;
  pEnd = storage + size;
  pLimit = storage + capacity;
  *pEnd = '\0';
}

// Prepares room for n bytes that a caller writes straight into the storage, keeping the present
// bytes. A capacity of exactly n is enough: SetSize(n) then makes room for the terminator and
// carries the bytes along.
BOOL CByteString::ReserveToFill(UINT n) {
  if (GetCapacity() >= n) return TRUE;
  if (n >= kMaxCount) return FALSE;
  std::size_t capacity = 0;
  if (char* kept = static_cast<char*>(TakeLargeBlock(n, capacity))) {
    const UINT size = GetSize();
    if (size) std::memcpy(kept, pBegin, size);
    Release();
    pBegin = kept;
    pEnd = kept + size;
    pLimit = kept + std::min<std::size_t>(capacity, kMaxCount);
    *pEnd = '\0';
    return TRUE;
  }
  return SetCapacity(n);
}

// A large block passes to KeepLargeBlock, from where TakeLargeBlock can hand it out again; the
// pointers are cleared because the string no longer owns it.
void CByteString::FreeForReuse() noexcept {
  if (GetCapacity() >= kLargeBlock) {
    KeepLargeBlock(pBegin, GetCapacity());
    pBegin = pEnd = pLimit = nullptr;
  } else {
    Free();
  }
}

void CByteString::InitBytes(const void* p, int n) {
  if (n <= 0) return;
  if (!SetSize(static_cast<UINT>(n))) throw std::bad_alloc();
  if (p) std::memcpy(pBegin, p, static_cast<size_t>(n));
}

// Assigning the string's own start is skipped, which also keeps bytes after an embedded NUL. Null
// goes to Assign even when pBegin is null too, and empties the string.
CByteString& CByteString::operator=(const char* text) {
  if (text != pBegin || !text) Assign(text, static_cast<UINT>(SafeStrLen(text)));
  return *this;
}

void CByteString::Assign(const void* p, UINT n) {
  if (!p) {
    RemoveAll();
    return;
  }
  // Must come before StorageToWrite, which would release the block p points into.
  if (Owns(static_cast<const char*>(p))) {
    // A part of this string: it already fits.
    std::memmove(pBegin, p, n);
    pEnd = pBegin + n;
    Seal();
    return;
  }
  if (n >= kMaxCount) throw std::bad_alloc();
  // The capacity Reserve would choose.
  StorageToWrite(n, ReserveCapacity(static_cast<uint64_t>(n) + 1));
  if (n) std::memcpy(pBegin, p, n);
  pEnd = pBegin + n;
  Seal();
}

CByteString FormatByteString(const char* format, const char* a1, const char* a2, const char* a3,
                             const char* a4, const char* a5, const char* a6, const char* a7, const char* a8) {
  CByteString s;
  s.Format(format, a1, a2, a3, a4, a5, a6, a7, a8);
  return s;
}

CByteString LowerCopy(const char* text) {
  CByteString s(text);
  s.MakeLower();
  return s;
}

// ---- access

void CByteString::Terminate() {
  // Equality also holds when there is no storage and both pointers are null.
  if (pEnd == pLimit) GrowForTerminator();
  if (*pEnd != '\0') *pEnd = '\0';
}

void CByteString::GrowForTerminator() {
  if (!GrowForInsert()) throw std::bad_alloc();
}

BOOL CByteString::SetSize(UINT n) {
  if (n == 0) {
    RemoveAll();
    return TRUE;
  }
  if (n >= kMaxCount) return FALSE;
  if (n >= GetCapacity()) {
    // A size of exactly the capacity covers bytes already written into the
    // free room (reads straight into the storage): they move with it.
    UINT size = GetSize();
    // With capacity 64 and size 10, a read of 64 bytes followed by SetSize(64) moves all 64, not
    // just 10; if Reserve fails the size returns to 10.
    if (n == GetCapacity()) pEnd = pBegin + n;
    if (!Reserve(n + 1)) {
      pEnd = pBegin + size;
      return FALSE;
    }
  }
  pEnd = pBegin + n;
  *pEnd = '\0';
  return TRUE;
}

// Cuts the string when n is below its size: with 10 bytes and n 4 the base gets capacity 5, and
// the size becomes 4 with the fifth byte left for the terminator.
BOOL CByteString::SetCapacity(UINT n, WORD growBy_) {
  // Below the size the kept bytes still need their terminator.
  UINT cap = n == 0 || n > GetSize() ? n : n + 1;
  if (n >= kMaxCount || !CVector<char>::SetCapacity(cap, growBy_)) return FALSE;
  if (n < GetSize()) pEnd = pBegin + n;
  Seal();
  return TRUE;
}

BOOL CByteString::GrowForInsert() {
  uint64_t cap = std::max(GrowthCapacity(), static_cast<uint64_t>(GetSize()) + 2);
  return cap <= kMaxCount && CVector<char>::SetCapacity(static_cast<UINT>(cap));
}

char* CByteString::SafeAt(UINT i) {
  if (i < GetSize()) return pBegin + i;
  return GetText();
}

CByteString CByteString::Mid(UINT offset, UINT n) const {
  UINT size = GetSize();
  if (offset >= size) return CByteString();
  // Clamped by subtraction, since offset + n could wrap: size 10, offset 8 and the largest n give
  // 2 bytes.
  n = std::min(n, size - offset);
  return CByteString(pBegin + offset, static_cast<int>(n));
}

// Finds item n, counted from 0, in a list whose items end in NUL. For 'a', NUL, 'bc', NUL, item 1
// is 'bc' and item 2 is pEnd, which reads as an empty text because Terminate has put a NUL there.
char* CByteString::GetMultiItem(UINT n) {
  Terminate();
  char* p = pBegin;
  for (UINT k = 0; k < n; ++k) {
    auto* nul = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(pEnd - p)));
    if (!nul) return pEnd;
    p = nul + 1;
    if (p >= pEnd) return pEnd;
  }
  return p;
}

UINT CByteString::CountItems() const {
  UINT n = CountChar('\0');
  if (pEnd != pBegin && pEnd[-1] != '\0') ++n;
  return n;
}

UINT CByteString::CountChar(char c) const {
  UINT n = 0;
  for (const char* p = pBegin; p != pEnd; ++p)
    if (*p == c) ++n;
  return n;
}

BOOL CByteString::IsTerminated() const {
  if (pEnd == pBegin) return FALSE;
  return pEnd[-1] == '\0' || (pEnd < pLimit && *pEnd == '\0');
}

// ---- comparison

BOOL CByteString::Equals(const char* text) const {
  // Null equals nothing here, not even an empty string, whereas EqualsNoCase takes null as empty.
  if (!text) return FALSE;
  return std::strcmp(GetText(), text) == 0;
}

BOOL CByteString::EqualsNoCase(const char* text) const {
  const char* a = GetText();
  const char* b = OrEmpty(text);
  for (;; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return FALSE;
    if (!*a) return TRUE;
  }
}

BOOL CByteString::StartsWith(const char* text) const {
  if (!text) return FALSE;
  return StrStartsWith(GetText(), text);
}

BOOL CByteString::StartsWithNoCase(const char* text) const {
  if (!text) return FALSE;
  return StrIStartsWith(GetText(), text);
}

BOOL CByteString::EndsWith(const char* text) const {
  if (!text) return FALSE;
  size_t n = std::strlen(text);
  return n <= GetSize() && EqualBytes(pEnd - n, text, n, false);
}

BOOL CByteString::EndsWithNoCase(const char* text) const {
  if (!text) return FALSE;
  size_t n = std::strlen(text);
  return n <= GetSize() && EqualBytes(pEnd - n, text, n, true);
}

BOOL CByteString::EndsWithChar(char c) const { return pEnd != pBegin && pEnd[-1] == c; }

// ---- search

int CByteString::FindImpl(const char* text, UINT start, UINT end, bool noCase, bool word) const {
  // Shared search: the result is the offset of the first match that begins at or after start and
  // before end, or -1. Null or empty text matches at start when that lies within a non-empty
  // string; in an empty string nothing is found.
  text = OrEmpty(text);
  size_t len = std::strlen(text);
  size_t size = GetSize();
  // This also keeps size - len + 1 below from wrapping.
  if (size == 0 || len > size) return -1;
  // A match may begin up to size - len; the end bounds only where it begins.
  size_t limit = std::min<size_t>(end, size - len + 1);
  // A boundary is required just where the text itself begins or ends with a letter or digit.
  // 'Host:' ends in a colon, so it still matches as a word in 'Host:x'.
  bool wordStart = len && IsAlnum(text[0]);
  bool wordEnd = len && IsAlnum(text[len - 1]);
  // Only a position that holds the text's first byte (in either case when
  // case is ignored) is compared in full: a header block is searched for a
  // dozen field names on each reply.
  const char first = len ? text[0] : '\0';
  const char folded = Lower(first);
  const bool oneByte = !noCase || folded < 'a' || folded > 'z';
  for (size_t p = start; p < limit; ++p) {
    if (len != 0 && oneByte) {
      const void* hit = std::memchr(pBegin + p, first, limit - p);
      if (!hit) return -1;
      p = static_cast<size_t>(static_cast<const char*>(hit) - pBegin);
    } else if (len != 0) {
      // A letter: OR-ing 0x20 maps only its two cases onto the lower one.
      while (p < limit && (pBegin[p] | 0x20) != folded) ++p;
      if (p == limit) return -1;
    }
    if (!EqualBytes(pBegin + p, text, len, noCase)) continue;
    if (word) {
      // The string's own ends count as boundaries. Searching 'concat cat' for the word 'cat'
      // rejects offset 3, since 'n' precedes it, and returns 7.
      if (p != 0 && wordStart && IsAlnum(pBegin[p - 1])) continue;
      if (p + len < size && wordEnd && IsAlnum(pBegin[p + len])) continue;
    }
    return static_cast<int>(p);
  }
  return -1;
}

int CByteString::Find(const char* text, UINT start, UINT end) const {
  return FindImpl(text, start, end, false, false);
}
int CByteString::FindNoCase(const char* text, UINT start, UINT end) const {
  return FindImpl(text, start, end, true, false);
}
int CByteString::FindWord(const char* text, UINT start, UINT end) const {
  return FindImpl(text, start, end, false, true);
}
int CByteString::FindWordNoCase(const char* text, UINT start, UINT end) const {
  return FindImpl(text, start, end, true, true);
}

int CByteString::FindChar(char c, UINT start, UINT end) const {
  const UINT hi = std::min(end, GetSize());
  if (start >= hi) return -1;
  const void* hit = std::memchr(pBegin + start, c, hi - start);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - pBegin) : -1;
}

int CByteString::FindLastChar(char c, UINT start, UINT end) const {
  const UINT hi = std::min(end, GetSize());
  if (start >= hi) return -1;
  const void* hit = memrchr(pBegin + start, c, hi - start);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - pBegin) : -1;
}

int CByteString::FindOneOf(const char* set, UINT start, UINT end) const {
  UINT hi = std::min(end, GetSize());
  for (UINT p = start; p < hi; ++p)
    if (InSet(set, pBegin[p])) return static_cast<int>(p);
  return -1;
}

int CByteString::FindLastOf(const char* set, UINT start, UINT end) const {
  UINT hi = std::min(end, GetSize());
  while (hi > start) {
    --hi;
    if (InSet(set, pBegin[hi])) return static_cast<int>(hi);
  }
  return -1;
}

// ---- editing

int CByteString::Splice(UINT offset, UINT removeCount, const char* text, UINT n) {
  if (n && Owns(text)) {
    // The inserted bytes lie in this string; moving it would change them.
    CByteString copy(text, static_cast<int>(n));
    return Splice(offset, removeCount, copy.pBegin, n);
  }
  // The caller guarantees offset + removeCount <= size. Replacing 2 bytes at offset 1 of 'abcdef'
  // with 'XYZW' gives size 8: the tail of 3 moves from 3 to 5, then the new bytes fill 1 to 4.
  UINT size = GetSize();
  uint64_t newSize = static_cast<uint64_t>(size) - removeCount + n;
  if (newSize >= kMaxCount || !Reserve(static_cast<UINT>(newSize + 1))) throw std::bad_alloc();
  UINT tail = size - offset - removeCount;
  if (n != removeCount && tail) std::memmove(pBegin + offset + n, pBegin + offset + removeCount, tail);
  if (n) std::memcpy(pBegin + offset, text, n);
  pEnd = pBegin + newSize;
  Seal();
  return static_cast<int>(offset);
}

void CByteString::AppendText(const char* text) { AppendBytes(text, static_cast<UINT>(SafeStrLen(text))); }

void CByteString::AppendChar(char c) {
  if (Append(c) < 0) throw std::bad_alloc();
}

void CByteString::AppendString(const CByteString& s) { AppendBytes(s.pBegin, s.GetSize()); }

// The room must exceed n, not equal it, so the terminator fits. Bytes from this string itself go
// to Splice, which copies them first.
void CByteString::AppendBytes(const void* p, UINT n) {
  if (n == 0) return;
  const char* text = static_cast<const char*>(p);
  // Most appends fit the room already there: nothing to move or grow.
  if (n < static_cast<size_t>(pLimit - pEnd) && !Owns(text)) {
    std::memcpy(pEnd, text, n);
    pEnd += n;
    *pEnd = '\0';
    return;
  }
  Splice(GetSize(), 0, text, n);
}

void CByteString::AddItem(const char* text) {
  AppendText(text);
  AppendChar('\0');
}

void CByteString::PrependItem(const char* text) {
  text = OrEmpty(text);
  Splice(0, 0, text, static_cast<UINT>(std::strlen(text) + 1));
}

int CByteString::InsertText(const char* text, UINT offset) {
  if (offset > GetSize()) return -1;
  return Splice(offset, 0, text, static_cast<UINT>(SafeStrLen(text)));
}

int CByteString::InsertString(const CByteString& s, UINT offset) {
  if (offset > GetSize()) return -1;
  return Splice(offset, 0, s.pBegin, s.GetSize());
}

void CByteString::ReplaceAt(const char* text, UINT n, UINT offset) {
  UINT size = GetSize();
  if (offset > size) offset = size;
  n = std::min(n, size - offset);
  Splice(offset, n, text, static_cast<UINT>(SafeStrLen(text)));
}

int CByteString::ReplaceOnce(const char* pattern, const char* replacement, UINT start, UINT end,
                             BOOL caseSensitive) {
  int p = caseSensitive ? Find(pattern, start, end) : FindNoCase(pattern, start, end);
  if (p < 0) return -1;
  ReplaceAt(replacement, static_cast<UINT>(SafeStrLen(pattern)), static_cast<UINT>(p));
  return p + static_cast<int>(SafeStrLen(replacement));
}

int CByteString::Replace(const char* pattern, const char* replacement) {
  size_t plen = SafeStrLen(pattern);
  if (plen == 0) return 0;
  replacement = OrEmpty(replacement);
  size_t rlen = std::strlen(replacement);
  // Resume just past the last copy of the pattern inside an inserted
  // replacement, so a replacement holding the pattern cannot grow forever.
  size_t skip = 0;
  // Searches backwards for the last copy. For pattern 'a' and replacement 'bab' it is at 1, so
  // skip is 2 and the search resumes at the final 'b'.
  for (size_t k = rlen >= plen ? rlen - plen + 1 : 0; k-- > 0;) {
    if (std::memcmp(replacement + k, pattern, plen) == 0) {
      skip = k + plen;
      break;
    }
  }
  int count = 0;
  UINT position = 0;
  for (;;) {
    int after = ReplaceOnce(pattern, replacement, position, npos, TRUE);
    if (after < 0) break;
    ++count;
    // Without a copy, skip is 0 and the inserted text is searched again with what follows.
    // Replacing two spaces by one therefore shrinks a run of four to a single space in three
    // steps.
    position = static_cast<UINT>(static_cast<size_t>(after) - rlen + skip);
  }
  return count;
}

int CByteString::ReplaceChar(char oldChar, char newChar) {
  int n = 0;
  for (char* p = pBegin; p != pEnd; ++p)
    if (*p == oldChar) {
      *p = newChar;
      ++n;
    }
  return n;
}

int CByteString::ReplaceChars(const char* set, char c) {
  int n = 0;
  for (char* p = pBegin; p != pEnd; ++p)
    if (InSet(set, *p)) {
      *p = c;
      ++n;
    }
  return n;
}

int CByteString::TrimLeft(const char* set) {
  UINT k = 0, size = GetSize();
  while (k < size && InSet(set, pBegin[k])) ++k;
  RemoveAt(0, k);
  return static_cast<int>(k);
}

int CByteString::TrimRight(const char* set) {
  int k = 0;
  while (pEnd != pBegin && InSet(set, pEnd[-1])) {
    --pEnd;
    ++k;
  }
  Seal();
  return k;
}

// Trims the right end first, so TrimLeft has fewer bytes to move. The result counts the trailing
// bytes alone.
int CByteString::Trim(const char* set) {
  int trailing = TrimRight(set);
  TrimLeft(set);
  return trailing;
}

// Drops tabs and line breaks along with the other bytes below 0x20; with all set, DEL and the high
// bytes go too. Kept bytes slide down in place, as out cannot overtake p.
int CByteString::RemoveNonPrintable(BOOL all) {
  char* out = pBegin;
  for (char* p = pBegin; p != pEnd; ++p) {
    bool drop = U(*p) < 0x20 || (all && U(*p) >= 0x7F);
    if (!drop) *out++ = *p;
  }
  int removed = static_cast<int>(pEnd - out);
  pEnd = out;
  Seal();
  return removed;
}

void CByteString::MakeLower() {
  for (char* p = pBegin; p != pEnd; ++p) *p = Lower(*p);
}

namespace {

// Offset of the extension's '.', or -1: the last '.' with no path separator
// after it (the separator is the last '\', or without one the last '/').
int ExtensionDot(const CByteString& s) {
  int dot = s.FindLastChar('.');
  if (dot < 0) return -1;
  int sep = s.FindLastChar('\\');
  if (sep < 0) sep = s.FindLastChar('/');
  return sep > dot ? -1 : dot;
}

}  // namespace

BOOL CByteString::StripExtension() {
  int dot = ExtensionDot(*this);
  if (dot < 0) return FALSE;
  Truncate(static_cast<UINT>(dot));
  return TRUE;
}

CByteString CByteString::GetExtension() const {
  int dot = ExtensionDot(*this);
  if (dot < 0) return CByteString();
  CByteString ext = Mid(static_cast<UINT>(dot) + 1);
  ext.MakeLower();
  return ext;
}

int CByteString::Remove(const char* text) {
  size_t n = SafeStrLen(text);
  if (n == 0) return 0;
  int count = 0;
  UINT position = 0;
  for (int p; (p = Find(text, position)) >= 0; ++count) {
    RemoveAt(static_cast<UINT>(p), static_cast<UINT>(n));
    // The search goes on from the gap, not before it: removing 'ab' from 'aabb' leaves 'ab',
    // because the joined match begins one byte earlier.
    position = static_cast<UINT>(p);
  }
  return count;
}

// Capitals follow the start, white space or punctuation: 'o'brien mccoy' becomes 'O'Brien Mccoy',
// and the last step turns 'Mcc' into 'McC'.
void CByteString::MakeTitleCase() {
  MakeLower();
  for (char* p = pBegin; p != pEnd; ++p)
    if (p == pBegin || IsSpace(p[-1]) || IsPunct(p[-1])) *p = Upper(*p);
  Replace("Mcc", "McC");
}

// ---- formatting and escapes

int CByteString::Format(const char* format, const char* a1, const char* a2, const char* a3, const char* a4,
                        const char* a5, const char* a6, const char* a7, const char* a8) {
  // Handles %s with flags, width and precision, and %%; arguments are strings taken in order. They
  // must not point into this string, because it is emptied before they are read.
  const char* args[8] = {a1, a2, a3, a4, a5, a6, a7, a8};
  format = OrEmpty(format);
  RemoveAll();
  // Estimate: the format, the arguments and every width.
  uint64_t estimate = std::strlen(format);
  for (const char* a : args) estimate += SafeStrLen(a);
  for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
    while (*p && std::strchr("% 0#+-", *p)) ++p;
    estimate += std::min<unsigned long>(std::strtoul(p, nullptr, 10), kMaxWidth);
  }
  // The estimate only presizes; the output grows as it is written.
  Reserve(static_cast<UINT>(std::min<uint64_t>(estimate + 1, 1u << 20)));

  size_t next = 0;
  const char* p = format;
  while (*p) {
    const char* pct = std::strchr(p, '%');
    if (!pct) {
      AppendText(p);
      break;
    }
    AppendBytes(p, static_cast<UINT>(pct - p));
    const char* q = pct + 1;
    bool left = false;
    for (; *q && std::strchr("-+ #0", *q); ++q)
      if (*q == '-') left = true;
    size_t width = 0;
    for (; *q >= '0' && *q <= '9'; ++q)
      width = std::min<size_t>(width * 10 + static_cast<size_t>(*q - '0'), kMaxWidth);
    size_t precision = static_cast<size_t>(-1);
    if (*q == '.') {
      precision = 0;
      for (++q; *q >= '0' && *q <= '9'; ++q)
        precision = std::min<size_t>(precision * 10 + static_cast<size_t>(*q - '0'), 1u << 30);
    }
    if (*q == 's') {
      const char* arg = next < 8 ? OrEmpty(args[next]) : "";
      ++next;
      // For '%-5.2s' and 'abcd', precision cuts len to 2, pad is 3, and the output is 'ab'
      // followed by three spaces. Arguments beyond the eighth read as empty.
      size_t len = std::strlen(arg);
      if (len > precision) len = precision;
      size_t pad = width > len ? width - len : 0;
      if (!left)
        for (size_t k = 0; k < pad; ++k) AppendChar(' ');
      AppendBytes(arg, static_cast<UINT>(len));
      if (left)
        for (size_t k = 0; k < pad; ++k) AppendChar(' ');
      p = q + 1;
    } else if (*q == '%' && q == pct + 1) {
      AppendChar('%');
      p = q + 1;
    } else {
      // Not a string conversion: copied as it stands, no argument used.
      const char* stop = *q ? q + 1 : q;
      AppendBytes(pct, static_cast<UINT>(stop - pct));
      p = stop;
    }
  }
  return static_cast<int>(GetSize());
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Other characters give 16 or more, which is what Unescape tests for.
  return 16 + U(c);
}

void CByteString::Unescape(const char* prefix) {
  prefix = OrEmpty(prefix);
  size_t plen = std::strlen(prefix);
  Terminate();
  for (size_t i = 0; i + plen + 1 < GetSize(); ++i) {
    if (!EqualBytes(pBegin + i, prefix, plen, true)) continue;
    int hi = HexDigitValue(pBegin[i + plen]);
    int lo = HexDigitValue(pBegin[i + plen + 1]);
    if (hi > 15 || lo > 15) continue;
    pBegin[i] = static_cast<char>(hi * 16 + lo);
    // One byte replaces prefix and digits, and the loop then steps past it, so a decoded byte
    // cannot start another escape: with prefix '%', '%2541' becomes '%41' and stays so.
    RemoveAt(static_cast<UINT>(i + 1), static_cast<UINT>(plen + 1));
  }
}

void CByteString::EscapeChars(const char* prefix, const char* set) {
  prefix = OrEmpty(prefix);
  size_t plen = std::strlen(prefix);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < GetSize();) {
    char c = pBegin[i];
    if (!InSet(set, c)) {
      ++i;
      continue;
    }
    std::string esc(prefix);
    esc += kHex[U(c) >> 4];
    esc += kHex[U(c) & 15];
    Splice(static_cast<UINT>(i), 1, esc.data(), static_cast<UINT>(esc.size()));
    // Steps over the whole escape, or a prefix character that is in the set would be escaped
    // again. With prefix '%' and a space in the set, 'a b' becomes 'a%20b' and i goes from 1 to 4.
    i += plen + 2;
  }
}

// ---- fields, tokens and tests

CByteString CByteString::GetField(const char* name, UINT start, UINT end, BOOL highBytes) const {
  // Reads a header field's value. The name should include its colon, since the value is looked for
  // right after the match: 'content-type:' on 'Content-Type: text/html' gives 'text/html'. A
  // missing field gives an empty string.
  CByteString value;
  size_t n = SafeStrLen(name);
  UINT size = GetSize();
  int p = FindImpl(name, start, end, true, true);
  // Header names start their line: "Content-Location:" holds no "location:".
  while (p > 0 && pBegin[p - 1] != '\n' && pBegin[p - 1] != '\r')
    p = FindImpl(name, static_cast<UINT>(p) + 1, end, true, true);
  if (p < 0) return value;
  size_t i = static_cast<size_t>(p) + n;
  // Stops at the line's end, so an empty field does not take its value from the next line.
  while (i < size && pBegin[i] != '\r' && pBegin[i] != '\n' && (IsSpace(pBegin[i]) || !IsPrint(pBegin[i])))
    ++i;
  // The value ends at the first unprintable byte, a tab included, though high bytes pass when
  // highBytes is set; trailing spaces are kept.
  size_t j = i;
  while (j < size && (IsPrint(pBegin[j]) || (highBytes && U(pBegin[j]) >= 0x80))) ++j;
  value.Assign(pBegin + i, static_cast<UINT>(j - i));
  return value;
}

char* CByteString::GetTokenPtr(UINT n, const char* separators) {
  // Tokens count from 0 and a run of separators counts as one. InSet rejects NUL, so the loops
  // stop at the terminator, and a missing token gives a pointer to it. The pointer may go stale
  // once the string is changed.
  char* p = GetText();
  while (InSet(separators, *p)) ++p;
  for (; n > 0; --n) {
    while (*p && !InSet(separators, *p)) ++p;
    while (InSet(separators, *p)) ++p;
  }
  return p;
}

CByteString CByteString::GetToken(UINT n, const char* separators) {
  const char* p = GetTokenPtr(n, separators);
  const char* q = p;
  while (*q && !InSet(separators, *q)) ++q;
  return CByteString(p, static_cast<int>(q - p));
}

BOOL CByteString::LooksLikeText(BOOL highBytes) const {
  // One odd byte in eight is tolerated, and at least one: 80 bytes may hold 10 and the eleventh
  // fails. A NUL fails at once.
  UINT limit = std::max<UINT>(1, GetSize() / 8);
  UINT bad = 0;
  for (const char* p = pBegin; p != pEnd; ++p) {
    if (*p == '\0') return FALSE;
    if (highBytes && U(*p) >= 0x80) continue;
    if (!IsPrint(*p) && !IsSpace(*p) && ++bad > limit) return FALSE;
  }
  return TRUE;
}

BOOL CByteString::HasControlChar() const {
  for (const char* p = pBegin; p != pEnd; ++p)
    if (IsCntrl(*p)) return TRUE;
  return FALSE;
}

// Looks for a zero high byte in each two-byte unit, low byte first, so it recognises text whose
// characters all lie below U+0100. Strings of fewer than two bytes pass as well.
BOOL CByteString::IsWide() const {
  UINT size = GetSize();
  for (UINT i = 1; i < size; i += 2)
    if (pBegin[i] != '\0') return FALSE;
  return TRUE;
}

// ---- code pages

BOOL CByteString::ToWide(UINT codePage) {
  if (IsEmpty()) return TRUE;
  // Conversion fills a separate buffer, so a failure leaves the string as it was.
  std::string out;
  if (!CodePageToUtf16(codePage, pBegin, GetSize(), out)) return FALSE;
  Assign(out.data(), static_cast<UINT>(out.size()));
  return TRUE;
}

BOOL CByteString::WideToCodePage(UINT codePage, DWORD /*flags*/) {
  if (GetSize() < 2) return TRUE;
  std::string out;
  if (!Utf16ToCodePage(codePage, pBegin, GetSize() / 2, out)) return FALSE;
  Assign(out.data(), static_cast<UINT>(out.size()));
  return TRUE;
}

// ---- storage

BOOL CByteString::Load(CArchive& ar) {
  if (CVector<char>::Load(ar)) {
    Seal();
    return TRUE;
  }
  Free();
  return FALSE;
}

void CByteString::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    Store(ar);
  else
    Load(ar);
}

namespace {

// A write may take part of the data, so the loop goes on from what was accepted. An interrupted
// call is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& data) {
  for (size_t put = 0; put < data.size();) {
    ssize_t r = ::write(fd, data.data() + put, data.size() - put);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    put += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

BOOL CByteString::SaveToFile(const char* path) const {
  if (!path || !*path) return FALSE;
  std::string out;
  const char* text = GetText();
  out.reserve(std::strlen(text) + 64);
  for (const char* p = text; *p; ++p) {
    // A bare line feed gains a carriage return, while an existing pair stays as it is; the start
    // is tested first because p[-1] would lie outside the text.
    if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
    out += *p;
  }
  // A regular file (or the one a link names) is replaced through a temporary
  // file beside it, so a failed write leaves the previous copy as it was.
  // Anything else that exists (a device, a pipe) is written in place.
  std::string target = path;
  struct stat st {};
  bool exists = ::stat(path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return FALSE;
    bool ok = WriteAll(fd, out);
    if (::close(fd) != 0) ok = false;
    return ok ? TRUE : FALSE;
  }
  if (exists) {
    // Resolving the link matters because rename would otherwise replace the link itself, not the
    // file it names.
    if (char* real = ::realpath(path, nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // A fresh name beside the target; created with 0666 so the umask applies.
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter++);
    tmp = target + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FALSE;
  }
  if (fd < 0) return FALSE;
  // A replaced file passes its permission bits to the new one, before any data is written.
  bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, out);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok ? TRUE : FALSE;
}

void StoreCountedText(CArchive& ar, const CByteString& s) { ar.WriteCountedText(s.pBegin, s.GetSize()); }

void LoadCountedText(CArchive& ar, CByteString& s) {
  std::string text = ar.ReadCountedText();
  s.Assign(text.data(), static_cast<UINT>(text.size()));
}

std::ostream& operator<<(std::ostream& os, const CByteString& s) {
  return os.write(s.pBegin, static_cast<std::streamsize>(s.GetSize()));
}

// ---- helpers for NUL-terminated texts

size_t SafeStrLen(const char* text) { return text ? std::strlen(text) : 0; }

const char* SafeStrChr(const char* text, char c) { return text && c ? std::strchr(text, c) : nullptr; }

char* StrEnd(char* text) { return text + std::strlen(text); }
const char* StrEnd(const char* text) { return text + std::strlen(text); }

DWORD StrToLong(const char* text) {
  if (!text) return 0;
  unsigned long long v = std::strtoull(text, nullptr, 10);
  // Values that do not fit are held at the maximum; '-1' lands there too, since strtoull wraps it
  // to a huge number.
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

const char* StrIStr(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  for (const char* p = haystack;; ++p) {
    size_t k = 0;
    while (needle[k] && p[k] && Lower(p[k]) == Lower(needle[k])) ++k;
    // Tested before the haystack's end, so a match that reaches the end is found and an empty
    // needle matches at once.
    if (!needle[k]) return p;
    if (!*p) return nullptr;
  }
}

BOOL StrStartsWith(const char* text, const char* prefix) {
  if (!text || !prefix) return FALSE;
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

BOOL StrIStartsWith(const char* text, const char* prefix) {
  if (!text || !prefix) return FALSE;
  for (; *prefix; ++text, ++prefix)
    if (Lower(*text) != Lower(*prefix)) return FALSE;  // also stops at text's NUL
  return TRUE;
}

const char* GetExtensionPtr(const char* text) {
  if (!text) return "";
  // Unlike CByteString's GetExtension, path separators are ignored: 'dir.x/file' gives 'x/file'.
  // Without a dot the result points at the text's terminator.
  const char* dot = std::strrchr(text, '.');
  return dot ? dot + 1 : StrEnd(text);
}
