// The program's string: a growable array of bytes (it may hold NULs; its size
// is a byte count) with the text operations the program needs. Texts passed
// as arguments are NUL-terminated; a null pointer counts as empty where a
// length is taken. Case-insensitive operations fold ASCII letters only.
#pragma once

#include <cstring>
#include <iosfwd>
#include <type_traits>

#include "foundation/vector.h"
#include "platform/archive.h"
#include "platform/types.h"

class CTimeStamp;

class CByteString : public CVector<char> {
 public:
  static constexpr UINT npos = 0xFFFFFFFFu;

  explicit CByteString(UINT capacity = 0, WORD growBy_ = 32, UINT size = 0);
  CByteString(const char* text);  // NOLINT: texts convert implicitly, as literals are used everywhere
  // n bytes from p (size n, the bytes left as they are when p is null).
  template <class P>
  requires(std::is_pointer_v<P> || std::is_null_pointer_v<P>) CByteString(P p, int n) : CVector<char>(0, 32) {
    InitBytes(static_cast<const void*>(p), n);
  }
  CByteString(const CByteString& other);
  CByteString(CByteString&& other) noexcept : CVector<char>(std::move(other)) {}
  ~CByteString() = default;

  CByteString& operator=(const CByteString& other);
  CByteString& operator=(CByteString&& other) noexcept {
    TakeFrom(other);
    return *this;
  }
  CByteString& operator=(const char* text);
  // Contents := n bytes from p; a null pointer empties the string.
  void Assign(const void* p, UINT n);

  // ---- the array operations, each leaving the terminator (see GetText)
  BOOL SetSize(UINT n);
  // Storage of exactly n bytes, one more when n leaves no room for the
  // terminator past the kept bytes; the first min(n, size) are kept.
  BOOL SetCapacity(UINT n, WORD growBy_ = 0xFFFF);
  void Truncate(UINT n) {
    CVector<char>::Truncate(n);
    Seal();
  }
  void SetEnd(char* p) {
    pEnd = p;
    Seal();
  }
  void RemoveAll() {
    pEnd = pBegin;
    Seal();
  }
  int InsertAt(const char& c, UINT i) {
    char v = c;  // c may lie in this string, which may move
    if (pLimit - pEnd < 2 && !GrowForInsert()) return -1;
    InsertNoGrow(v, i);
    *pEnd = '\0';
    return static_cast<int>(i);
  }
  int Insert(const char& c, char* pos) { return InsertAt(c, static_cast<UINT>(pos - pBegin)); }
  int Append(const char& c) { return InsertAt(c, GetSize()); }
  int Add(const char& c) { return InsertAt(c, GetSize()); }
  void RemoveAt(UINT i, UINT n = 1) {
    CVector<char>::RemoveAt(i, n);
    Seal();
  }
  void RemoveTail(UINT n) {
    CVector<char>::RemoveTail(n);
    Seal();
  }
  char Pop() {
    char c = CVector<char>::Pop();
    Seal();
    return c;
  }
  void TakeFrom(CByteString& other) noexcept { CVector<char>::TakeFrom(other); }
  // Takes over storage from malloc of `capacity` bytes whose first `size`
  // bytes are the text (size below the capacity); its own storage is freed.
  void Adopt(char* storage, UINT size, UINT capacity) noexcept;
  // Hands the storage (from malloc, `capacity` bytes, the text and its NUL
  // first) to the caller, who frees it or passes it to Adopt; the string is
  // left without storage.
  char* Detach(UINT& capacity) noexcept {
    char* storage = pBegin;
    capacity = GetCapacity();
    pBegin = pEnd = pLimit = nullptr;
    return storage;
  }
  // Capacity at least n for bytes about to be written past the size: a kept
  // large block where one serves (see TakeLargeBlock; its room is then not
  // cleared), else storage of exactly n as SetCapacity gives it.
  BOOL ReserveToFill(UINT n);
  // Empties the string and lets its storage go: a large block is kept for
  // the next page text (see KeepLargeBlock), other storage is freed.
  void FreeForReuse() noexcept;
  // Array operations that would add bytes without their terminator.
  char* Lookup(const char&) = delete;
  BOOL AddOrReplace(const char&) = delete;
  int FindSorted(const char&, BOOL = FALSE) = delete;
  int FindOrAdd(const char&) = delete;

  // ---- access
  // A string with storage always holds a NUL just past its end (not part of
  // the value; every change writes it), so reading the text never writes
  // and one const string may be read by several threads at once. A string
  // that never had storage reads as "" without getting any.
  // Terminate gives such a string storage with its NUL; the size is unchanged.
  void Terminate();
  char* GetText() {
    if (!pBegin) Terminate();
    return pBegin;
  }
  const char* GetText() const { return pBegin ? pBegin : ""; }
  char* c_str() { return GetText(); }
  const char* c_str() const { return GetText(); }
  char* PtrAt(UINT i) { return pBegin + i; }
  const char* PtrAt(UINT i) const { return pBegin + i; }
  // Byte i, or the first byte when i is not below the size.
  char* SafeAt(UINT i);
  BOOL IsEmpty() const { return pEnd == pBegin; }
  CByteString Mid(UINT offset, UINT n = npos) const;
  // The n-th NUL-terminated item of a list held back to back; the end when
  // there are fewer items.
  char* GetMultiItem(UINT n);
  UINT CountItems() const;
  UINT CountChar(char c) const;
  BOOL IsTerminated() const;

  // ---- comparison (as NUL-terminated texts)
  BOOL Equals(const char* text) const;
  BOOL operator==(const char* text) const { return Equals(text); }
  BOOL operator!=(const char* text) const { return !Equals(text); }
  BOOL EqualsNoCase(const char* text) const;
  // Whether both hold the same bytes, NULs and all (the comparisons above
  // stop at the first NUL).
  bool SameBytes(const CByteString& other) const {
    const UINT n = GetSize();
    return n == other.GetSize() && (n == 0 || std::memcmp(pBegin, other.pBegin, n) == 0);
  }
  BOOL StartsWith(const char* text) const;
  BOOL StartsWithNoCase(const char* text) const;
  BOOL EndsWith(const char* text) const;
  BOOL EndsWithNoCase(const char* text) const;
  BOOL EndsWithChar(char c) const;

  // ---- search: offsets, -1 when absent; `end` bounds where a match may begin
  int Find(const char* text, UINT start = 0, UINT end = npos) const;
  int FindNoCase(const char* text, UINT start = 0, UINT end = npos) const;
  BOOL Contains(const char* text) const { return Find(text) != -1; }
  BOOL ContainsNoCase(const char* text) const { return FindNoCase(text) != -1; }
  int FindChar(char c, UINT start = 0, UINT end = npos) const;
  int FindLastChar(char c, UINT start = 0, UINT end = npos) const;
  int FindOneOf(const char* set, UINT start = 0, UINT end = npos) const;
  int FindLastOf(const char* set, UINT start = 0, UINT end = npos) const;
  BOOL ContainsOneOf(const char* set) const { return FindOneOf(set) != -1; }
  BOOL HasChar(char c) const { return FindChar(c) != -1; }
  // Whole-word occurrences only (a letter or digit at an edge of the text
  // must not touch a letter or digit outside it).
  int FindWord(const char* text, UINT start = 0, UINT end = npos) const;
  int FindWordNoCase(const char* text, UINT start = 0, UINT end = npos) const;

  // ---- editing
  void AppendText(const char* text);
  CByteString& operator+=(const char* text) {
    AppendText(text);
    return *this;
  }
  void AppendChar(char c);
  void AppendString(const CByteString& s);
  CByteString& operator+=(const CByteString& s) {
    AppendString(s);
    return *this;
  }
  void AppendBytes(const void* p, UINT n);
  // One item of a NUL-separated list: the text and its NUL.
  void AddItem(const char* text);
  void PrependItem(const char* text);
  // Inserted before the offset; the offset, or -1 when it exceeds the size.
  int InsertText(const char* text, UINT offset);
  int Insert(const char* text, UINT offset) { return InsertText(text, offset); }
  int PrependText(const char* text) { return InsertText(text, 0); }
  int InsertString(const CByteString& s, UINT offset);
  int Prepend(const CByteString& s) { return InsertString(s, 0); }
  // The n bytes at the offset (cut to the size) replaced by the text.
  void ReplaceAt(const char* text, UINT n, UINT offset);
  // First occurrence at or after start replaced; the offset just after the
  // inserted replacement, or -1.
  int ReplaceOnce(const char* pattern, const char* replacement, UINT start = 0, UINT end = npos,
                  BOOL caseSensitive = TRUE);
  // Every occurrence replaced (case-sensitive); the number replaced.
  int Replace(const char* pattern, const char* replacement);
  int ReplaceChar(char oldChar, char newChar);
  int ReplaceChars(const char* set, char c);
  int TrimLeft(const char* set);
  int TrimRight(const char* set);
  int Trim(const char* set);  // the trailing count
  // Removes control bytes; with the flag DEL and bytes 128..255 too.
  int RemoveNonPrintable(BOOL all);
  void MakeLower();
  // Cut at the last '.' when no path separator follows it.
  BOOL StripExtension();
  CByteString GetExtension() const;
  // Removes every occurrence of the text; the number removed.
  int Remove(const char* text);
  // Lower case, then a capital after white space or punctuation and at the
  // start, then "Mcc" becomes "McC".
  void MakeTitleCase();

  // ---- formatting and escapes
  // Formats with string conversions only (%s with flags, width and
  // precision; %% for a percent sign); a null argument prints as empty.
  // Never writes past the string's storage; other conversions are copied
  // as they stand. Only the program's own formats are passed here.
  int Format(const char* format, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
             const char* a4 = nullptr, const char* a5 = nullptr, const char* a6 = nullptr,
             const char* a7 = nullptr, const char* a8 = nullptr);
  // Decodes prefix + two hex digits (prefix compared without case).
  void Unescape(const char* prefix);
  // Replaces every byte of the set by the prefix and two lower-case hex digits.
  void EscapeChars(const char* prefix, const char* set);

  // ---- fields, tokens and tests
  // The value of a header field such as "content-type:" (name with its colon).
  // The name matches only at the start of a line, without regard to case.
  CByteString GetField(const char* name, UINT start = 0, UINT end = npos, BOOL highBytes = FALSE) const;
  char* GetTokenPtr(UINT n, const char* separators);
  CByteString GetToken(UINT n, const char* separators);
  BOOL LooksLikeText(BOOL highBytes) const;
  BOOL HasControlChar() const;
  BOOL IsWide() const;

  // ---- code pages (the ANSI code page 0 is UTF-8)
  BOOL ToWide(UINT codePage);
  BOOL WideToCodePage(UINT codePage, DWORD flags = 0);

  // ---- storage
  // 32-bit length, then the bytes.
  BOOL Store(CArchive& ar) { return CVector<char>::Store(ar); }
  BOOL Load(CArchive& ar);
  void Serialize(CArchive& ar);
  // Writes the text up to its first NUL with CR LF line ends; FALSE when the
  // file cannot be created or fully written.
  [[nodiscard]] BOOL SaveToFile(const char* path) const;

  // Declared here, defined with their services elsewhere in this layer.
  [[nodiscard]] BOOL LoadFile(const char* path);
  CTimeStamp ParseHttpDate();

 private:
  void InitBytes(const void* p, int n);
  // Writes the NUL past the end, growing a full string first.
  void Seal() {
    if (!pBegin) return;
    if (pEnd == pLimit) GrowForTerminator();
    *pEnd = '\0';
  }
  void GrowForTerminator();
  // Room for one more byte and the terminator; FALSE when none can be had.
  BOOL GrowForInsert();
  void CopyText(const CByteString& other);
  // Storage of the given capacity (at least n + 1) in place of one that
  // cannot hold n bytes and the terminator; the caller writes them. With
  // reuse, a kept large block where one serves (see TakeLargeBlock).
  void StorageToWrite(UINT n, uint64_t capacity, bool reuse = false);
  int FindImpl(const char* text, UINT start, UINT end, bool noCase, bool word) const;
  int Splice(UINT offset, UINT removeCount, const char* text, UINT n);
};

// The counted-text form used for texts inside sections (see CArchive).
void StoreCountedText(CArchive& ar, const CByteString& s);
void LoadCountedText(CArchive& ar, CByteString& s);

CByteString FormatByteString(const char* format, const char* a1 = nullptr, const char* a2 = nullptr,
                             const char* a3 = nullptr, const char* a4 = nullptr, const char* a5 = nullptr,
                             const char* a6 = nullptr, const char* a7 = nullptr, const char* a8 = nullptr);
CByteString LowerCopy(const char* text);
// Every byte of the string, NULs included.
std::ostream& operator<<(std::ostream& os, const CByteString& s);

// 0..15 for a hexadecimal digit, 16 or more for any other byte.
int HexDigitValue(char c);

// Helpers for NUL-terminated texts.
size_t SafeStrLen(const char* text);
const char* SafeStrChr(const char* text, char c);  // null when c is NUL
char* StrEnd(char* text);
const char* StrEnd(const char* text);
DWORD StrToLong(const char* text);  // saturates at 0xFFFFFFFF
const char* StrIStr(const char* haystack, const char* needle);
BOOL StrStartsWith(const char* text, const char* prefix);
BOOL StrIStartsWith(const char* text, const char* prefix);
const char* GetExtensionPtr(const char* text);
