// Wildcard patterns as users type them ("*" any run of printable
// characters, "?" any one character, "+" a plus or a space) and the lists of
// compiled patterns made from them: inclusions and server aliases of a
// starting address, file types, excluded names, excluded addresses and
// keywords. Every list is built by the one translator here; the lists differ
// only in their separators and in how a pattern is anchored.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/regexp.h"
#include "foundation/vector.h"
#include "platform/types.h"

// One compiled pattern with the size limits that go with it (file types use
// them; every other list carries 0 and 0).
struct CPatternItem {
  CRegExp Pattern;    // compiled ignoring case; never matches when it did not compile
  DWORD MinSize = 0;  // bytes, 0 = none
  DWORD MaxSize = 0;  // bytes, 0 = none

  CPatternItem() = default;
  CPatternItem(const char* expression, DWORD minSize, DWORD maxSize);

  // Whether the expression compiled (a pattern too long for the program
  // does not, and then never matches).
  BOOL IsCompiled() const { return Pattern.GetStatus() == CRegExp::Compiled; }
  // The pattern is searched in the text; a text without any '.' is searched
  // with one appended, so a pattern written for a name and a dot matches it.
  BOOL MatchName(const char* text) const;
};

// How the ends of a translated pattern are fixed.
enum class WildcardEnds : BYTE {
  Start,  // "^" in front: the text must begin with the pattern
  Both,   // a leading star frees the start, else "^"; a trailing star frees the end, else "$"
  Free,   // leading and trailing stars dropped, nothing added (searched anywhere)
};

// The lists and their rules.
enum class WildcardList : BYTE {
  Inclusions,         // CR, LF, TAB and ';' separate; anchored at the start
  Aliases,            // as Inclusions
  ExcludedAddresses,  // CR and LF separate; anchored at the start
  ExcludedNames,      // ';' separates; anchored at both ends
  FileTypes,          // ';' separates; anchored at both ends
  Keywords,           // ';' separates; searched anywhere
};

// A piece made of stars only ("*", "**") matches every text, in every list.
// Under the plain rules a lone star would become "$", which the expression
// engine only finds in an empty text; such a piece is compiled as the lone
// start anchor "^", which holds at the start of every text.
inline constexpr const char* kMatchAllExpression = "^";

// The expression for one piece (already split off and trimmed). With whole
// words (keywords only) the expression is framed by a non-letter in front
// and a character that is neither letter nor digit behind.
CByteString TranslateWildcard(const char* piece, WildcardEnds ends, BOOL wholeWords = FALSE);

// Appends one item for every non-empty piece of the text, in order, with
// the given sizes; the count appended. Pieces whose expression does not
// compile still become items (never matching) and, when `rejected` is
// given, are added to it as the user wrote them, each followed by a NUL
// (CByteString::GetMultiItem reads them back), so a caller can tell the user.
int AppendWildcardItems(CVector<CPatternItem>& list, const char* text, WildcardList kind, DWORD minSize = 0,
                        DWORD maxSize = 0, BOOL wholeWords = FALSE, CByteString* rejected = nullptr);

// The list emptied and filled with the inclusion (or alias) patterns of the
// text; the number of items.
int CompileWildcardList(CVector<CPatternItem>& list, const char* text, CByteString* rejected = nullptr);

// The same for the run's lists: the list is emptied first.
int CompileExcludedAddresses(CVector<CPatternItem>& list, const char* text, CByteString* rejected = nullptr);
int CompileExcludedNames(CVector<CPatternItem>& list, const char* text, CByteString* rejected = nullptr);
int CompileKeywords(CVector<CPatternItem>& list, const char* text, BOOL wholeWords,
                    CByteString* rejected = nullptr);
// Appends the patterns of one file-type category, a name, a TAB, then the
// patterns (none without a TAB or with nothing after it). The sizes are in
// KB; their byte values are limited to 0xFFFFFFFF instead of wrapping.
int AppendFileTypeCategory(CVector<CPatternItem>& list, const char* category, DWORD minKB, DWORD maxKB,
                           CByteString* rejected = nullptr);

// KB as bytes, limited to the 32-bit range.
DWORD KilobytesToBytes(DWORD kb);

// Whether any item of the list matches the text (MatchName); an empty list
// matches nothing.
BOOL MatchesAny(const CVector<CPatternItem>& list, const char* text);
