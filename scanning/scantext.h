// The text of a page while it is scanned and rewritten: one buffer with a gap
// at the place of the last edit. A scan reads forward and edits just behind
// where it reads, so the gap follows it and each edit moves only the bytes
// between two edits instead of the whole rest of the page: scanning and
// rewriting stay linear in the size of the page.
//
// Until the first edit the text is read where it was given. Then the text
// before the gap lives in storage of the buffer's own, sized for the whole
// edited text, while the text after it is still read where it was given:
// each byte is copied once, as the gap passes it (or at Store), and Store
// hands that storage on to the page. An edit behind the gap moves only the
// bytes between the two; a read from behind the gap (From) moves the gap
// back, which first copies the rest of the given text behind it.
//
// Positions are offsets into the text as it stands after every edit so far.
// A NUL always follows the last byte of the text.
#pragma once

#include <cstdlib>
#include <memory>

#include "foundation/bytestring.h"
#include "platform/types.h"

class CScanText {
 public:
  CScanText() = default;
  CScanText(const CScanText&) = delete;
  CScanText& operator=(const CScanText&) = delete;

  ~CScanText() { Clear(); }

  // The text is read in place: it must stay as it is until Store or Clear,
  // and no edit changes it.
  void Load(CByteString& text);
  // The text is taken with its storage and edited there (text is left
  // empty): no second block for a page whose text is not needed as it was.
  // Store gives it back, edited or not; Clear lets it go.
  void LoadToEdit(CByteString& text);
  // The whole text, gap removed, into text (which may be the one loaded);
  // an edited text's storage passes to it. This buffer is left empty.
  void Store(CByteString& text);
  void Clear();

  UINT GetSize() const { return m_Size; }
  // Whether any edit was made since Load.
  BOOL IsEdited() const { return m_Edited; }
  // Byte i, or 0 at and past the end.
  char At(UINT i) const {
    if (i < m_GapStart) return m_Buf[i];
    if (i < m_Size) return m_Tail[i + m_TailOff];
    return 0;
  }
  // The bytes from p to the end, contiguous and NUL-terminated (p at most
  // the size). The pointer stays valid until the next call of From or Replace.
  const char* From(UINT p) {
    if (p <= m_Size) {
      if (p >= m_GapStart) return m_Tail + (p + m_TailOff);
      if (m_GapStart == m_Size) {
        // The gap sits at the end: the text before it ends with a scratch NUL.
        m_Buf[m_GapStart] = 0;
        return m_Buf + p;
      }
    }
    return FromMoved(p);
  }
  // The bytes [p, end) in place when they do not straddle the gap (end at
  // most the size), else null. Valid until the next edit.
  const char* Span(UINT p, UINT end) const {
    if (p >= m_GapStart) return m_Tail + (p + m_TailOff);
    if (end <= m_GapStart) return m_Buf + p;
    return nullptr;
  }
  // n bytes at p (cut to the size), as a string of their own.
  CByteString Mid(UINT p, UINT n) const;
  // The same into a string of the caller's (its storage kept for reuse).
  void CopyTo(UINT p, UINT n, CByteString& out) const;
  // oldLength bytes at p replaced by n bytes from text (which must not point
  // into this buffer).
  void Replace(UINT p, UINT oldLength, const char* text, UINT n);
  void Insert(UINT p, const char* text, UINT n) { Replace(p, 0, text, n); }

  // Whether the text at p begins with s (ASCII letters folded when noCase).
  BOOL StartsWithAt(UINT p, const char* s, BOOL noCase) const {
    // The first byte decides most calls.
    if (p >= m_Size) return s[0] == 0;
    const char c = At(p);
    if (noCase ? FoldCase(c) != FoldCase(s[0]) : c != s[0]) return s[0] == 0;
    return RestStartsWithAt(p, s, noCase);
  }
  // The first occurrence of s beginning in [from, to) and ending by the
  // size, or -1.
  int Find(const char* s, UINT from, UINT to, BOOL noCase) const;
  int FindChar(char c, UINT from, UINT to) const;
  // The first c in [from, to), or `to` when there is none (to at most the
  // size). Bounded, so that a search repeated at every tag of a page never
  // reads on to the page's end.
  UINT NextChar(char c, UINT from, UINT to) const;
  // The last occurrence of s beginning at or before `at` and not before
  // `floor`, or -1.
  int FindBackward(const char* s, UINT at, UINT floor, BOOL noCase) const;

 private:
  static char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
  // StartsWithAt past a first byte that matched.
  BOOL RestStartsWithAt(UINT p, const char* s, BOOL noCase) const;
  // From where the gap must move first.
  const char* FromMoved(UINT p);
  void MoveGap(UINT p);
  // A gap of at least n bytes, in storage of this buffer's own.
  void Reserve(UINT n);
  // The text after the gap copied from where it was given to behind the
  // gap in this buffer's storage.
  void TakeTail();

  struct FreeStorage {
    void operator()(char* p) const { std::free(p); }
  };
  // The text before the gap: m_Own's bytes (from malloc, as a string's
  // storage is, so that it can pass to one), null until the first edit.
  char* m_Buf = nullptr;
  std::unique_ptr<char, FreeStorage> m_Own;
  // Text byte i at or after the gap is m_Tail[i + m_TailOff] (the sum taken
  // modulo 2^32): in the loaded text, followed by its NUL, until the gap
  // first moves back, then behind the gap in m_Own.
  const char* m_Tail = "";
  UINT m_TailOff = 0;
  UINT m_Size = 0;      // bytes of text
  UINT m_GapStart = 0;  // the gap lies before text byte m_GapStart
  UINT m_GapLen = 0;    // m_Own holds m_Size + m_GapLen bytes and one NUL
  // Room past that NUL in a block taken by LoadToEdit, joined to the gap
  // only when an edit needs it: moving the text after the gap up to the end
  // of the block is then worth it.
  UINT m_Spare = 0;
  BOOL m_Grown = FALSE;  // Reserve has made room since Load
  BOOL m_Edited = FALSE;
};
