/*
 * Packs a delimited word list into a trie held in one array of 16-bit entries, and finds the
 * number of the word at the start of a text. The constructor cuts the list into words and
 * BuildNode lays out the nodes recursively; Lookup then walks them by index, one character at a
 * time. Both sides must agree on the node layout and on lower-casing. A list too large for 16-bit
 * indices leaves the table empty, and every lookup then fails.
 */
#include "foundation/keyword.h"

#include <cstring>

namespace {

constexpr UINT kMaxEntries = 32767;  // slots hold entry indices as signed 16-bit values
// Word k has the id -2 - k, so the 32767th word gets -32768, the lowest value a short holds.
constexpr UINT kMaxWords = 32767;

inline unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// One word still to be placed: its remaining characters and its id.
struct CKeywordTable::Word {
  // Points into the constructor's copy of the list and is not terminated; length alone marks its
  // end.
  const unsigned char* text;
  UINT length;
  short id;
};

CKeywordTable::CKeywordTable(BOOL caseSensitive, const char* words, char delimiter)
    : m_CaseSensitive(caseSensitive ? 1 : 0) {
  if (words == nullptr) return;
  // The words are cut from a lower-cased copy when case does not count.
  const std::size_t total = std::strlen(words);
  CVector<unsigned char> copy(static_cast<UINT>(total + 1));
  copy.SetSize(static_cast<UINT>(total + 1));
  for (std::size_t i = 0; i <= total; ++i) {
    const auto c = static_cast<unsigned char>(words[i]);
    *copy.GetAt(static_cast<UINT>(i)) = m_CaseSensitive ? c : AsciiLower(c);
  }
  CVector<Word> list;
  const unsigned char* text = copy.GetAt(0);
  const auto delim = static_cast<unsigned char>(delimiter);
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    const bool atEnd = i == total;
    if (atEnd || text[i] == delim) {
      // "a,b," gives two words, but "a,,b" gives three: the empty one in the middle uses up number
      // 1.
      if (!atEnd || i > start) {
        // Nothing follows a trailing delimiter; every other cut is a word.
        if (list.GetSize() >= kMaxWords) return;
        list.Add(Word{text + start, static_cast<UINT>(i - start),
                      static_cast<short>(-2 - static_cast<int>(list.GetSize()))});
      }
      start = i + 1;
      if (atEnd) break;
    }
  }
  BuildNode(list);
  if (m_Entries.GetSize() > kMaxEntries) m_Entries.Free();
}

CKeywordTable::~CKeywordTable() = default;

// A node is its terminal id (-1 for none), its lowest next character and, if there are several,
// the distance to the highest, with one slot for each character above the lowest. The child for
// the lowest follows directly and needs no slot. For "if,in" the node after 'i' holds -1, 'f', 8
// and eight slots, the last one leading to 'n'.
void CKeywordTable::BuildNode(const CVector<Word>& words) {
  short terminal = -1;
  unsigned first = 256, last = 0;
  bool any = false;
  for (const Word& w : words) {
    if (w.length == 0) {
      terminal = w.id;  // among equal words the last one's id wins
      continue;
    }
    any = true;
    const unsigned c = w.text[0];
    if (c < first) first = c;
    if (c > last) last = c;
  }
  unsigned range = any ? last - first : 0;
  // No character leads on from a leaf; Lookup stops when it reads this 0.
  if (!any) first = 0;
  m_Entries.Add(static_cast<WORD>(terminal));
  m_Entries.Add(static_cast<WORD>(first));
  UINT slots = 0;
  if (range > 0) {
    m_Entries.Add(static_cast<WORD>(range));
    slots = m_Entries.GetSize();
    for (unsigned k = 0; k < range; ++k) m_Entries.Add(static_cast<WORD>(-1));
  }
  if (!any) return;
  for (unsigned c = first; c <= first + range; ++c) {
    CVector<Word> next;
    for (const Word& w : words) {
      if (w.length > 0 && w.text[0] == c) next.Add(Word{w.text + 1, w.length - 1, w.id});
    }
    if (next.IsEmpty()) continue;
    // The child will start at the present end of the array, so its index is stored before the
    // recursion adds to it.
    if (c > first) *m_Entries.GetAt(slots + (c - first - 1)) = static_cast<WORD>(m_Entries.GetSize());
    BuildNode(next);
  }
}

int CKeywordTable::Lookup(const char* text) const {
  int read = 0;
  return Lookup(text, &read);
}

int CKeywordTable::Lookup(const char* text, int* read) const {
  *read = 0;
  if (text == nullptr) return -1;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const UINT size = m_Entries.GetSize();
  UINT node = 0;
  int pos = 0;
  while (size >= 2) {
    unsigned c = s[pos];
    if (!m_CaseSensitive) c = AsciiLower(static_cast<unsigned char>(c));
    // The word in the text ends here, so only a node with a terminal id is a match: -3 gives 3 - 2
    // = 1, the second word.
    if (!IsAsciiAlnum(static_cast<unsigned char>(c))) {
      *read = pos;
      const short terminal = EntryAt(node);
      return terminal != -1 ? -terminal - 2 : -1;
    }
    const unsigned first = static_cast<WORD>(EntryAt(node + 1));
    if (first == 0 || c < first) break;
    // Without a range this entry is already the terminal id of the first child, which is always
    // negative, so a positive value can only be a range.
    const bool hasRange = node + 2 < size && EntryAt(node + 2) > 0;
    const unsigned range = hasRange ? static_cast<unsigned>(EntryAt(node + 2)) : 0;
    UINT child;
    if (c == first) {
      child = node + 2 + (hasRange ? 1 + range : 0);
    } else {
      // Without a range the node has no slots at all: only `first` goes on.
      if (c - first > range) break;
      const short slot = EntryAt(node + 3 + (c - first - 1));
      if (slot < 0) break;
      child = static_cast<UINT>(slot);
    }
    if (child + 1 >= size) break;
    node = child;
    ++pos;
  }
  // Not found: the rest of the word is passed over.
  while (IsAsciiAlnum(s[pos])) ++pos;
  *read = pos;
  return -1;
}
