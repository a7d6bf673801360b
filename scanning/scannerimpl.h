// Pieces shared by the scanner's source files; not for other layers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"

namespace scanner_detail {

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}
constexpr bool IsPrintable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F;
}
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The most text one pattern attempt, a param tag's look ahead or a word's
// value reads: far more than any address, and it keeps a page without the
// closing characters a pattern waits for from costing time by the square
// of its size.
constexpr DWORD kMatchWindow = 2048;

// The offset of the first of the n bytes at p that is a or b, else n. The
// short stretches between a tag's quotes and between tags are looked at
// 16 bytes at a time in line, without a library call for each.
inline DWORD FindEither(const char* p, DWORD n, char a, char b) {
  DWORD i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
    if (hits) return i + static_cast<DWORD>(__builtin_ctz(hits));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

// Control bytes out (DEL and bytes from 0x80 on stay), blanks off both
// ends, then the named and the numeric character references decoded.
void CleanAddress(CByteString& s);

// Writes the n bytes at s with %xx for every apostrophe and quotation mark
// (and, with star, every '*'), as CByteString::EscapeChars writes them, and
// gives the end of what it wrote. out must have room for 3n + 16 bytes:
// whole blocks of bytes are stored at a time.
char* PutEscaped(char* out, const char* s, size_t n, bool star);

}  // namespace scanner_detail

// The HTML walk's own state besides the scanner's fields.
struct CPageScanner::WalkState {
  bool inTag = false;
  bool inDecl = false;  // a tag that begins "<!": its words are not examined
  char quote = 0;       // the open quote character
  DWORD tagStart = 0;   // the current tag's '<'
  char lastSig = 0;     // the last significant character
  // Tag-word flags of the current tag.
  bool image = false, input = false, link = false, objEmbed = false, app = false, usemap = false,
       ismap = false, httpEquiv = false, relStylesheet = false, relIcon = false, javaclass = false,
       resource = false, resourceInApplet = false, param = false, paramImage = false, paramUrl = false,
       paramIsResource = false, paramInCodebase = false, needsCodeBase = false;
  DWORD pendingCodeBase = None;
  // TryWord took a word of the current tag (or its rel flags were kept
  // for it): without, its end has nothing to clear and no link to process.
  bool tagWords = false;
  // Element flags that outlive a tag.
  bool inApplet = false, inObject = false;
  // The open form.
  DWORD actionPos = None;
  bool simpleForm = true;
  bool optionSeen = false;
  // The current input's name and value, added to the form's lists as a
  // pair when its tag ends.
  CByteString inputName;
  CByteString inputValue;
};

// Parse results by address text, one table for each base. Bounded: a page
// of ever new addresses starts the table afresh now and then.
struct CPageScanner::ParsedAddresses {
  static constexpr size_t kMost = 4096;
  struct Parsed {
    CUrlParts Url;
    bool Ok = false;
    CByteString Printed;  // Url's text once a marker needed it
    CByteString Key;      // the address text it was parsed from
    size_t Hash = 0;      // the key's
  };
  // The entries in use come first; those after them keep their storage for
  // the addresses to come (in a deque, so that none moves while a link or
  // LastLinkUrl points to it). Slots: entry number + 1 by hash, 0 free.
  struct Table {
    std::deque<Parsed> Entries;
    size_t Used = 0;
    size_t Touched = 0;  // the entries used since the last Trim
    std::vector<std::uint32_t> Slots;

    Parsed* Find(std::string_view key, size_t hash);
    // The entry the key goes into, with its key set; it is found only once
    // Commit has made it part of the table.
    Parsed& Prepare(std::string_view key, size_t hash);
    void Commit();
    void Clear() noexcept;
    // Clear, and no more entries and slots than a thread keeps.
    void Trim() noexcept;
  };
  Table Against[2];  // base, code base
};

// A link read and made into its record, with what writing its answer
// needs: its positions in the text as it stands.
struct CPageScanner::PendingLink {
  CFoundLink Link{CUrlParts(), LinkKind::None, 0};
  LinkKind Kind = LinkKind::None;  // as processed (an app's code and code base as Java's)
  CByteString Value;               // the value as read, when ValueKept
  bool ValueKept = false;
  CByteString Fragment;       // split off the address
  DWORD Pos = 0, Length = 0;  // the value
  char Quote = 0;             // the quote that opened it
  DWORD QuotePos = 0;
  bool CommentMarker = false;  // its marker is a comment
  bool Marked = false;         // it has a marker
  DWORD MarkerTextPos = 0, MarkerTextLength = 0, MarkerStart = 0, MarkerEnd = 0;
  bool InScript = false;  // found in script text
  DWORD Limit = 0;        // the end of its construct: the scan's position when it was read
  DWORD Reach = 0;        // its answer edits nothing at or after this
  // The parsed address its address was made from, while the table that
  // holds it is the one of this generation.
  ParsedAddresses::Parsed* Source = nullptr;
  DWORD SourceGeneration = 0;

  // Moves the positions as CTracked moves a position for an edit.
  void Shift(DWORD start, DWORD newLength, DWORD oldLength);
  void Shift(int64_t by);
};

// What PrepareLink reads for each link besides what the link keeps, held
// from link to link so that its storage is reused.
struct CPageScanner::LinkScratch {
  // The held links' records, and after them records kept for later links.
  std::vector<PendingLink> Pending;
  size_t PendingTouched = 0;  // the records used since the last Trim
  unsigned ScansSinceTrim = 0;
  ParsedAddresses Parsed;
  ValueRead Read;
  CByteString MarkerText;
  CByteString Address;
  CByteString Printed;
  // What ApplyAnswer writes, put together here.
  std::unique_ptr<char[]> Written;
  size_t WrittenCapacity = 0;
  // At least n bytes of it.
  char* WriteRoom(size_t n);
  // The record of a link answered at once (a target that is no window).
  PendingLink Direct;
  // A batch's message.
  std::vector<CFoundLink*> Links;
  std::vector<unsigned char> Answers;

  // What is left once a scan is over: nothing the next scan reads as its
  // own, and now and then no more storage than a thread keeps for its next
  // scan (the texts kept hold what they last held until they are set again).
  void Trim() noexcept;
};

// Keeps a position of the caller up to date while the text is edited.
class CPageScanner::CTracked {
 public:
  CTracked(CPageScanner& scanner, DWORD& position);
  CTracked(const CTracked&) = delete;
  CTracked& operator=(const CTracked&) = delete;
  ~CTracked();

 private:
  CPageScanner& m_Scanner;
};
