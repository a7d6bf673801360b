#include "scanning/scantext.h"

#include "platform/allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The gap that a buffer grows by: room for many small edits, and an
// eighth of the text so that growing stays linear.
constexpr UINT kMinGap = 4096;
constexpr UINT kMaxText = 0x7FFFFFF0u;

}  // namespace

void CScanText::Load(CByteString& text) {
  Clear();
  const UINT n = text.GetSize();
  if (n > kMaxText) throw std::bad_alloc();
  // All of it lies after the gap, read where it is; a string without
  // storage reads as empty.
  if (n) m_Tail = text.PtrAt(0);
  m_Size = n;
  m_Edited = FALSE;
}

void CScanText::LoadToEdit(CByteString& text) {
  Clear();
  const UINT n = text.GetSize();
  if (n > kMaxText) throw std::bad_alloc();
  if (n == 0) return;
  UINT capacity = 0;
  char* b = text.Detach(capacity);
  m_Own.reset(b);
  // All of it after a gap of none at the start, so that the first edits move
  // only the bytes between them.
  m_Buf = b;
  m_Tail = b;
  m_Size = n;
  m_Spare = capacity - n - 1;
  m_Edited = FALSE;
}

void CScanText::Store(CByteString& text) {
  if (!m_Own) {
    // Never copied: the text as it was loaded.
    if (m_Size)
      text.Assign(m_Tail, m_Size);
    else
      text.RemoveAll();
    Clear();
    return;
  }
  char* b = m_Own.get();
  if (m_Size > m_GapStart && (m_GapLen != 0 || m_Tail != b))
    std::memmove(b + m_GapStart, m_Tail + (m_GapStart + m_TailOff), m_Size - m_GapStart);
  b[m_Size] = 0;
  size_t capacity = static_cast<size_t>(m_Size) + m_GapLen + 1 + m_Spare;
  if (capacity - m_Size - 1 > kMinGap &&
      (capacity < kLargeBlock || (capacity > kLargeBlockKept && capacity - m_Size - 1 > m_Size / 8))) {
    // A page waits with its text for the writer: it keeps no gap that large.
    // A large block keeps its room (cutting it would unmap the cut, and the
    // block is kept for the next page once the text is written), unless it
    // is too large to be kept and much of it is room.
    if (void* cut = std::realloc(b, static_cast<size_t>(m_Size) + 1)) {
      b = static_cast<char*>(cut);
      capacity = static_cast<size_t>(m_Size) + 1;
    }
  }
  m_Own.release();
  // The text as given (the body it was fetched into) is done with.
  text.FreeForReuse();
  text.Adopt(b, m_Size, static_cast<UINT>(capacity));
  Clear();
}

void CScanText::Clear() {
  if (m_Own) KeepLargeBlock(m_Own.release(), static_cast<size_t>(m_Size) + m_GapLen + 1 + m_Spare);
  m_Buf = nullptr;
  m_Tail = "";
  m_TailOff = 0;
  m_Size = m_GapStart = m_GapLen = m_Spare = 0;
  m_Grown = FALSE;
}

void CScanText::TakeTail() {
  char* b = m_Buf;
  if (m_Size > m_GapStart)
    std::memcpy(b + m_GapStart + m_GapLen, m_Tail + (m_GapStart + m_TailOff), m_Size - m_GapStart);
  m_Tail = b;
  m_TailOff = m_GapLen;
}

void CScanText::MoveGap(UINT p) {
  char* b = m_Buf;
  if (p > m_GapStart) {
    // The bytes the gap passes go before it, from wherever the tail lies
    // (a text edited in its own block has them there while it has no gap).
    if (m_GapLen != 0 || m_Tail != b)
      std::memmove(b + m_GapStart, m_Tail + (m_GapStart + m_TailOff), p - m_GapStart);
  } else if (p < m_GapStart) {
    if (m_Tail != b) TakeTail();
    std::memmove(b + p + m_GapLen, b + p, m_GapStart - p);
  }
  m_GapStart = p;
}

void CScanText::Reserve(UINT n) {
  if (m_Own && n <= m_GapLen) return;
  if (m_Spare) {
    // The room at the end of a block taken to edit in: the text after the
    // gap moves up to it.
    char* b = m_Buf;
    const UINT tail = m_Size - m_GapStart;
    if (tail) std::memmove(b + m_GapStart + m_GapLen + m_Spare, b + m_GapStart + m_GapLen, tail);
    m_GapLen += m_Spare;
    m_TailOff = m_GapLen;
    m_Spare = 0;
    b[m_Size + m_GapLen] = 0;
    if (n <= m_GapLen) return;
  }
  // The first block gets the gap an edit usually needs, and an eighth of the
  // text: the links of most pages grow them by less than that. A growth gets
  // room for as much again as the text: a page whose links all get markers
  // can grow by half, and each growth moves the text before the gap (and
  // the text behind it, once it is there).
  const uint64_t first = std::max<uint64_t>(kMinGap, m_Size / 8);
  const uint64_t wanted =
      !m_Grown && n <= first ? first : static_cast<uint64_t>(n) + std::max<uint64_t>(kMinGap, m_Size);
  uint64_t total = static_cast<uint64_t>(m_Size) + wanted + 1;
  if (total > kMaxText) throw std::bad_alloc();
  const UINT tail = m_Size - m_GapStart;
  // Whether the text after the gap is in this storage (else it is still
  // read where it was given, and stays there).
  const bool ownTail = m_Own && m_Tail == m_Buf;
  const size_t capacity = static_cast<size_t>(m_Size) + m_GapLen + 1;
  // A kept block is already faulted in: all of it is gap. Storage too large
  // to be kept grows where it lies instead: moved, its pages would be given
  // back and the text copied into pages faulted in afresh.
  size_t kept = 0;
  char* b = m_Own && capacity > kLargeBlockKept
                ? nullptr
                : static_cast<char*>(TakeLargeBlock(static_cast<size_t>(total), kept));
  if (b) total = std::min<uint64_t>(kept, kMaxText);
  const UINT gap = static_cast<UINT>(total - m_Size - 1);
  if (m_Own && !b && capacity >= kLargeBlock) {
    // A large block is remapped where it lies, not copied. (A smaller one
    // is copied below, its text only: realloc would read its gap too, whose
    // pages are never written, and map them for reading: a later write to
    // each then makes every CPU running the program's threads drop it.)
    b = static_cast<char*>(std::realloc(m_Own.get(), total));
    if (!b) throw std::bad_alloc();
    m_Own.release();
    m_Own.reset(b);
    if (ownTail && tail) std::memmove(b + m_GapStart + gap, b + m_GapStart + m_GapLen, tail);
  } else {
    if (!b) b = static_cast<char*>(std::malloc(total));
    if (!b) throw std::bad_alloc();
    if (m_GapStart) std::memcpy(b, m_Buf, m_GapStart);
    if (ownTail && tail) std::memcpy(b + m_GapStart + gap, m_Buf + m_GapStart + m_GapLen, tail);
    // The storage grown out of goes back to be kept.
    if (m_Own) KeepLargeBlock(m_Own.release(), capacity);
    m_Own.reset(b);
  }
  b[total - 1] = 0;
  m_Buf = b;
  m_GapLen = gap;
  m_Grown = TRUE;
  if (ownTail) {
    m_Tail = b;
    m_TailOff = gap;
  }
}

const char* CScanText::FromMoved(UINT p) {
  if (p > m_Size) p = m_Size;
  if (p >= m_GapStart) return m_Tail + (p + m_TailOff);
  if (m_GapStart == m_Size) {
    // The gap sits at the end: the text before it ends with a scratch NUL.
    m_Buf[m_GapStart] = 0;
    return m_Buf + p;
  }
  MoveGap(p);
  return m_Tail + (p + m_TailOff);
}

CByteString CScanText::Mid(UINT p, UINT n) const {
  CByteString out;
  if (p >= m_Size) return out;
  n = std::min(n, m_Size - p);
  if (!out.Reserve(n)) throw std::bad_alloc();
  const UINT end = p + n;
  if (p < m_GapStart) {
    const UINT k = std::min(end, m_GapStart);
    out.AppendBytes(m_Buf + p, k - p);
    p = k;
  }
  if (p < end) out.AppendBytes(m_Tail + (p + m_TailOff), end - p);
  return out;
}

void CScanText::CopyTo(UINT p, UINT n, CByteString& out) const {
  out.RemoveAll();
  if (p >= m_Size) return;
  n = std::min(n, m_Size - p);
  const UINT end = p + n;
  if (end <= m_GapStart) {
    out.Assign(m_Buf + p, n);
  } else if (p >= m_GapStart) {
    out.Assign(m_Tail + (p + m_TailOff), n);
  } else {
    out.Assign(m_Buf + p, m_GapStart - p);
    out.AppendBytes(m_Tail + (m_GapStart + m_TailOff), end - m_GapStart);
  }
}

void CScanText::Replace(UINT p, UINT oldLength, const char* text, UINT n) {
  if (p > m_Size) p = m_Size;
  oldLength = std::min(oldLength, m_Size - p);
  if (static_cast<uint64_t>(m_Size) - oldLength + n > kMaxText) throw std::bad_alloc();
  // The room first, so that a growth moves the text before the gap as it
  // stands.
  Reserve(n > oldLength ? n - oldLength : 0);
  m_Edited = TRUE;
  if (p < m_GapStart && p + oldLength <= m_GapStart) {
    // An edit just behind the gap (a link's value, after its marker went in
    // behind it): the bytes between the edit and the gap move, and the gap
    // stays where it is, ahead of the scan's next edits.
    char* b = m_Buf;
    const UINT between = m_GapStart - p - oldLength;
    if (n != oldLength && between) std::memmove(b + p + n, b + p + oldLength, between);
    if (n) std::memcpy(b + p, text, n);
    m_GapStart = m_GapStart - oldLength + n;
    m_GapLen = m_GapLen + oldLength - n;
    m_TailOff = m_TailOff + oldLength - n;
    m_Size = m_Size - oldLength + n;
    return;
  }
  MoveGap(p);
  // The replaced bytes join the gap.
  m_GapLen += oldLength;
  m_TailOff += oldLength;
  m_Size -= oldLength;
  if (n) std::memcpy(m_Buf + m_GapStart, text, n);
  m_GapStart += n;
  m_GapLen -= n;
  m_TailOff -= n;
  m_Size += n;
}

BOOL CScanText::RestStartsWithAt(UINT p, const char* s, BOOL noCase) const {
  // The bytes before the gap are read straight from the buffer.
  const char* b = p < m_GapStart ? m_Buf + p : nullptr;
  for (UINT k = 1; s[k]; ++k) {
    if (p + k >= m_Size) return FALSE;
    const char c = b && p + k < m_GapStart ? b[k] : At(p + k);
    if (noCase ? FoldCase(c) != FoldCase(s[k]) : c != s[k]) return FALSE;
  }
  return TRUE;
}

int CScanText::Find(const char* s, UINT from, UINT to, BOOL noCase) const {
  const UINT n = static_cast<UINT>(std::strlen(s));
  if (n == 0 || n > m_Size) return -1;
  const UINT last = std::min(to, m_Size - n + 1);
  const char first = noCase ? FoldCase(s[0]) : s[0];
  const bool folds = noCase && first >= 'a' && first <= 'z';
  for (UINT p = from; p < last; ++p) {
    if (!folds) {
      // Straight to the next byte that can begin it.
      p = NextChar(first, p, last);
      if (p >= last) return -1;
    } else if (FoldCase(At(p)) != first) {
      continue;
    }
    if (StartsWithAt(p, s, noCase)) return static_cast<int>(p);
  }
  return -1;
}

int CScanText::FindChar(char c, UINT from, UINT to) const {
  const UINT last = std::min(to, m_Size);
  if (from >= last) return -1;
  const UINT at = NextChar(c, from, last);
  return at < last ? static_cast<int>(at) : -1;
}

UINT CScanText::NextChar(char c, UINT from, UINT to) const {
  // The bytes before the gap, then those after it.
  const char* b = m_Buf;
  if (from >= to) return to;
  if (from < m_GapStart) {
    const UINT end = std::min(to, m_GapStart);
    if (const void* hit = std::memchr(b + from, c, end - from))
      return static_cast<UINT>(static_cast<const char*>(hit) - b);
    from = end;
  }
  if (from >= to) return to;
  const char* at = m_Tail + (from + m_TailOff);
  if (const void* hit = std::memchr(at, c, to - from))
    return from + static_cast<UINT>(static_cast<const char*>(hit) - at);
  return to;
}

int CScanText::FindBackward(const char* s, UINT at, UINT floor, BOOL noCase) const {
  for (UINT p = std::min(at, m_Size) + 1; p-- > floor;) {
    if (StartsWithAt(p, s, noCase)) return static_cast<int>(p);
  }
  return -1;
}
