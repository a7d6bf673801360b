/*
 * Turns the lists a user types into compiled, case-insensitive expressions and tests names against
 * them. AppendWildcardItems does the work behind the other list builders: it takes the separators
 * and anchoring for the kind of list, cuts the text into pieces, and has TranslateWildcard rewrite
 * each one before it is compiled. MatchesAny then searches the finished list through MatchName. No
 * state is kept between calls; the results live in the caller's list and report.
 */
#include "model/wildcard.h"

#include <cstring>

namespace {

// A star: any run of printable characters, the bytes above 127 of 8-bit and
// UTF-8 text among them (the class names them as raw bytes: a range's
// bounds are read as written).
constexpr const char kAnyRun[] = "[ -~\x80-\xFF]*";
// Leaves out the closing NUL, so the length fits both the comparisons and the cuts made on
// translated text.
constexpr UINT kAnyRunLength = sizeof(kAnyRun) - 1;

struct CListRule {
  const char* separators;
  WildcardEnds ends;
};

CListRule RuleOf(WildcardList kind) {
  switch (kind) {
    case WildcardList::Inclusions:
    case WildcardList::Aliases:
      return {"\r\n\t;", WildcardEnds::Start};
    case WildcardList::ExcludedAddresses:
      return {"\r\n", WildcardEnds::Start};
    case WildcardList::ExcludedNames:
    case WildcardList::FileTypes:
      return {";", WildcardEnds::Both};
    case WildcardList::Keywords:
      break;
  }
  return {";", WildcardEnds::Free};
}

bool OnlyStars(const char* piece) {
  if (!*piece) return false;
  for (; *piece; ++piece)
    if (*piece != '*') return false;
  return true;
}

// The size test comes first because the subtraction is unsigned and would wrap on a shorter text.
bool EndsWithAnyRun(const CByteString& s) {
  return s.GetSize() >= kAnyRunLength &&
         std::memcmp(s.PtrAt(s.GetSize() - kAnyRunLength), kAnyRun, kAnyRunLength) == 0;
}

bool StartsWithAnyRun(const CByteString& s) {
  return s.GetSize() >= kAnyRunLength && std::memcmp(s.PtrAt(0), kAnyRun, kAnyRunLength) == 0;
}

}  // namespace

CPatternItem::CPatternItem(const char* expression, DWORD minSize, DWORD maxSize)
    : Pattern(expression ? expression : "", TRUE), MinSize(minSize), MaxSize(maxSize) {}

BOOL CPatternItem::MatchName(const char* text) const {
  if (!text) text = "";
  if (std::strchr(text, '.')) return Pattern.Find(text) >= 0 ? TRUE : FALSE;
  CByteString dotted(text);
  dotted.AppendChar('.');
  return Pattern.Find(dotted.GetText()) >= 0 ? TRUE : FALSE;
}

CByteString TranslateWildcard(const char* piece, WildcardEnds ends, BOOL wholeWords) {
  if (!piece) piece = "";
  // This has to precede the framing: with whole words a lone star would shrink to nothing and
  // leave just the two framing classes, which demand two characters.
  if (OnlyStars(piece)) return CByteString(kMatchAllExpression);
  // One pass does what the four replacements in turn would do: no
  // replacement text holds a character that a later one replaces.
  CByteString out;
  for (const char* p = piece; *p; ++p) {
    switch (*p) {
      case '.':
        out.AppendText("\\.");
        break;
      case '*':
        out.AppendText(kAnyRun);
        break;
      case '?':
        out.AppendChar('.');
        break;
      case '+':
        out.AppendText("[ +]");
        break;
      default:
        out.AppendChar(*p);
        break;
    }
  }
  switch (ends) {
    case WildcardEnds::Start:
      out.PrependText("^");
      break;
    case WildcardEnds::Both:
      // The ends are settled separately: "*.gif" loses its run and becomes "\.gif$", while "page*"
      // becomes "^page".
      if (StartsWithAnyRun(out))
        out.RemoveAt(0, kAnyRunLength);
      else
        out.PrependText("^");
      if (EndsWithAnyRun(out))
        out.Truncate(out.GetSize() - kAnyRunLength);
      else
        out.AppendChar('$');
      break;
    case WildcardEnds::Free:
      if (StartsWithAnyRun(out)) out.RemoveAt(0, kAnyRunLength);
      if (EndsWithAnyRun(out)) out.Truncate(out.GetSize() - kAnyRunLength);
      // The stars are already gone, so "web*" still demands a non-alphanumeric after "web" and
      // misses "webbing". Both classes consume a character, so a word at the very start of the
      // text is not found.
      if (wholeWords) {
        out.PrependText("[^a-zA-Z]");
        out.AppendText("[^0-9a-zA-Z]");
      }
      break;
  }
  return out;
}

int AppendWildcardItems(CVector<CPatternItem>& list, const char* text, WildcardList kind, DWORD minSize,
                        DWORD maxSize, BOOL wholeWords, CByteString* rejected) {
  CListRule rule = RuleOf(kind);
  BOOL words = kind == WildcardList::Keywords ? wholeWords : FALSE;
  CByteString pieces(text ? text : "");
  pieces.ReplaceChars(rule.separators, '\0');
  // Ends the last piece like the others: "a;b" becomes a, NUL, b, NUL, and the offset runs 0, 2,
  // 4.
  pieces.AppendChar('\0');
  int added = 0;
  for (UINT at = 0; at < pieces.GetSize();) {
    const char* start = pieces.PtrAt(at);
    size_t length = std::strlen(start);
    // Advanced before trimming, which changes both start and length.
    at += static_cast<UINT>(length) + 1;
    while (length && *start == ' ') ++start, --length;
    while (length && start[length - 1] == ' ') --length;
    if (!length) continue;
    // A copy is needed because trimmed trailing spaces still stand before the NUL.
    CByteString piece(start, static_cast<int>(length));
    CPatternItem item(TranslateWildcard(piece.GetText(), rule.ends, words).GetText(), minSize, maxSize);
    if (list.Append(item) < 0) break;
    ++added;
    if (!item.IsCompiled() && rejected) rejected->AddItem(piece.GetText());
  }
  return added;
}

// The list is emptied here, not in AppendWildcardItems, so file-type categories can gather in one
// list. The report is not emptied and may collect from several calls.
int CompileWildcardList(CVector<CPatternItem>& list, const char* text, CByteString* rejected) {
  list.RemoveAll();
  return AppendWildcardItems(list, text, WildcardList::Inclusions, 0, 0, FALSE, rejected);
}

int CompileExcludedAddresses(CVector<CPatternItem>& list, const char* text, CByteString* rejected) {
  list.RemoveAll();
  return AppendWildcardItems(list, text, WildcardList::ExcludedAddresses, 0, 0, FALSE, rejected);
}

int CompileExcludedNames(CVector<CPatternItem>& list, const char* text, CByteString* rejected) {
  list.RemoveAll();
  return AppendWildcardItems(list, text, WildcardList::ExcludedNames, 0, 0, FALSE, rejected);
}

int CompileKeywords(CVector<CPatternItem>& list, const char* text, BOOL wholeWords, CByteString* rejected) {
  list.RemoveAll();
  return AppendWildcardItems(list, text, WildcardList::Keywords, 0, 0, wholeWords, rejected);
}

int AppendFileTypeCategory(CVector<CPatternItem>& list, const char* category, DWORD minKB, DWORD maxKB,
                           CByteString* rejected) {
  const char* tab = category ? std::strchr(category, '\t') : nullptr;
  if (!tab || !tab[1]) return 0;
  return AppendWildcardItems(list, tab + 1, WildcardList::FileTypes, KilobytesToBytes(minKB),
                             KilobytesToBytes(maxKB), FALSE, rejected);
}

DWORD KilobytesToBytes(DWORD kb) {
  // Widened before multiplying: 4194304 KB would wrap to 0, which means no limit.
  std::uint64_t bytes = static_cast<std::uint64_t>(kb) * 1024;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

// Stops at the first match; the size limits play no part here.
BOOL MatchesAny(const CVector<CPatternItem>& list, const char* text) {
  for (const CPatternItem& item : list)
    if (item.MatchName(text)) return TRUE;
  return FALSE;
}
