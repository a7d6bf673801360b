// Keyword matching of retrieved pages: the project's keyword text compiled
// into patterns when a run starts, and the test of a page against them.
// User-interface thread.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "model/properties.h"
#include "model/wildcard.h"
#include "platform/types.h"

// Empties the list and fills it from the project's keywords (';' between
// them, wildcards as users type them, framed as whole words with the
// project's whole-word setting); the number of patterns. Keywords that do
// not compile stay in the list, never matching, and are added to
// `rejected` when it is given.
int CompileKeywordPatterns(CVector<CPatternItem>& patterns, const CProjectProperties& properties,
                           CByteString* rejected = nullptr);

// Whether one of the patterns occurs in the text (up to its first NUL),
// with or without regard to case by the project's keyword-case setting.
// FALSE for an empty list. A whole word at the very start or the very end
// of the text counts as a whole word.
BOOL ContainsKeyword(CVector<CPatternItem>& patterns, const CByteString& text,
                     const CProjectProperties& properties);
