// A fixed list of words compiled into a character-range trie of 16-bit
// entries, answering which word of the list a text begins with. A text
// matches only when its whole leading run of letters and digits is a word.
//
// Node layout, nodes back to back:
//   terminal  id of the word ending here (-2 - word number), or -1
//   first     smallest next character (1..255), 0 when no word continues
//   range     only when the largest next character is above first:
//             largest - first (1..254), told apart from a terminal by its sign
//   slots     only with a range: for first + 1 .. first + range the entry
//             index of that character's child node, or -1
// The child of `first` follows the node directly, the others follow in
// character order, each with its descendants.
#pragma once

#include "foundation/vector.h"
#include "platform/types.h"

class CKeywordTable {
 public:
  // `words` holds the words separated by `delimiter`; a null list gives an
  // empty table. Without the case flag words and texts are compared
  // lower-cased. A list that does not fit 16-bit entries (over 32,767 words
  // or table entries) also gives an empty table.
  CKeywordTable(BOOL caseSensitive, const char* words, char delimiter);
  ~CKeywordTable();
  CKeywordTable(const CKeywordTable&) = delete;
  CKeywordTable& operator=(const CKeywordTable&) = delete;

  // The number of the word the text begins with, or -1 (also for null).
  int Lookup(const char* text) const;
  // The same; *read gets the length of the text's leading run of letters
  // and digits.
  int Lookup(const char* text, int* read) const;
  BOOL Contains(const char* text) const { return Lookup(text) != -1; }

  // The compiled entries (each a signed 16-bit value).
  const CVector<WORD>& GetEntries() const { return m_Entries; }

 private:
  struct Word;
  void BuildNode(const CVector<Word>& words);
  short EntryAt(UINT i) const { return static_cast<short>(*m_Entries.GetAt(i)); }

  CVector<WORD> m_Entries;
  BYTE m_CaseSensitive;
};
