#include "engine/keywords.h"

#include <cstring>

#include "model/zeldoc.h"

int CompileKeywordPatterns(CVector<CPatternItem>& patterns, const CProjectProperties& properties,
                           CByteString* rejected) {
  return CompileKeywords(patterns, properties.GetKeywords().GetText(),
                         properties.KeywordWholeWords ? TRUE : FALSE, rejected);
}

BOOL ContainsKeyword(CVector<CPatternItem>& patterns, const CByteString& text,
                     const CProjectProperties& properties) {
  if (patterns.IsEmpty()) return FALSE;
  // A whole-word pattern wants a non-letter on each side of the word; a
  // line feed at both ends of the text gives it one there. Nothing else a
  // keyword turns into matches a line feed, so the other patterns find
  // exactly what they would find in the text itself.
  const char* begin = text.IsEmpty() ? "" : text.PtrAt(0);
  const void* nul = std::memchr(begin, '\0', text.GetSize());
  UINT length = nul ? static_cast<UINT>(static_cast<const char*>(nul) - begin) : text.GetSize();
  CByteString framed;
  framed.Reserve(length + 2);
  framed.AppendChar('\n');
  framed.AppendBytes(begin, length);
  framed.AppendChar('\n');
  const BOOL ignoreCase = properties.KeywordCase ? FALSE : TRUE;
  for (CPatternItem& item : patterns) {
    item.Pattern.SetIgnoreCase(ignoreCase);
    if (item.MatchName(framed.GetText())) return TRUE;
  }
  return FALSE;
}

int CZelDoc::CompileKeywordPatterns(CByteString* rejected) {
  return ::CompileKeywordPatterns(KeywordPatterns, Properties, rejected);
}

BOOL CZelDoc::ContainsKeyword(const CByteString& text) {
  return ::ContainsKeyword(KeywordPatterns, text, Properties);
}
