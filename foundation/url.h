// The address value used everywhere: a scheme code, a port (the drive number
// for local paths), and the host, path and file texts. Text is parsed against
// a base address, so that relative links resolve against their page.
//
// These rules differ from RFC 3986 on purpose, and stored projects depend on
// them: a scheme without "//" is relative to the base ("ftp:x.htm" keeps the
// base's host and port); a text that is only a query keeps the base's file;
// '#' has no meaning (callers cut fragments off); '%' is never escaped.
#pragma once

#include <string_view>

#include "foundation/bytestring.h"
#include "platform/types.h"

// Scheme codes, kept as one byte in URL entries.
namespace UrlScheme {
enum : BYTE {
  Unknown = 0,
  Http = 1,
  Ftp = 2,
  News = 3,
  Mailto = 4,
  Gopher = 5,
  LocalDrive = 6,
  Https = 7,
};
}  // namespace UrlScheme

class CUrlParts {
 public:
  // A local-drive address whose drive is not known yet while parsing.
  static constexpr WORD UnknownDrive = 0xFFFF;

  BYTE Scheme = UrlScheme::Unknown;
  WORD Port = 0;     // for local drives the drive number: 0 = a, 2 = c
  CByteString Host;  // lower-cased; may begin with "user:password@" as written
  CByteString Path;  // begins and ends with '/', no dot segments; empty for mailto
  CByteString File;  // file name, then '?' and the query when there is one

  CUrlParts() = default;  // empty: scheme 0, port 0, empty texts
  // Parses the text against the base (see Parse); test the scheme or IsEmpty.
  CUrlParts(const char* text, const CUrlParts& base, BOOL addHttp = FALSE);
  // The five values as given, without normalising.
  CUrlParts(BYTE scheme, WORD port, const char* host, const char* path, const char* file);
  CUrlParts(const CUrlParts& other) = default;
  CUrlParts& operator=(const CUrlParts& other) = default;
  ~CUrlParts() = default;

  // TRUE on success. `addHttp` is for addresses a user typed: text without
  // a scheme (other than the base's http) gets "http://" in front. On FALSE
  // the object holds what was parsed so far.
  BOOL Parse(const char* text, const CUrlParts& base, BOOL addHttp = FALSE);
  void Clear();
  BOOL IsEmpty() const { return Scheme == UrlScheme::Unknown && Host.IsEmpty(); }
  BYTE GetScheme() const { return Scheme; }
  CByteString GetSchemeText() const;

  CByteString GetUrl() const;
  // Appends the address GetUrl prints for these values.
  static void AppendUrl(CByteString& out, BYTE scheme, WORD port, std::string_view host,
                        std::string_view path, std::string_view file);
  // Path and file escaped for a request line (http and https only).
  CByteString GetEscapedUrl() const;
  CByteString GetEscapedPath() const;
  CByteString GetEscapedFile() const;
  CByteString GetEscapedPathAndFile() const;

  // Drops a "user:password@" (or any text up to the first '@') from the host.
  void StripUserInfo();
  // The host as StripUserInfo leaves it, without changing this value.
  const char* GetHostWithoutUserInfo() const;
  // Same scheme and port, hosts equal ignoring case, paths and files equal.
  BOOL IsSameAs(const CUrlParts& other) const;

  static WORD GetDefaultPort(BYTE scheme);

 private:
  struct Cursor;
  BOOL ParseScheme(Cursor& c, const CUrlParts& base);
  BOOL ParseMailto(Cursor& c);
  void ParseAuthority(Cursor& c, const CUrlParts& base);
  BOOL ParsePort(Cursor& c, const CUrlParts& base);
  void ParsePath(Cursor& c, const CUrlParts& base);
  void ParseFile(Cursor& c, const CUrlParts& base);
  void AppendPrintedUrl(CByteString& out, bool escaped) const;
  // The bytes StripUserInfo removes.
  UINT UserInfoSize() const;
};

// The empty base address for text without a base of its own: http, port 80,
// no host, path "/", no file. Read-only once the program runs.
extern const CUrlParts g_DefaultUrl;

// Appends the source to the destination, writing '%' and two upper-case hex
// digits for every byte that is at most `low`, at least `high` or in the set.
void PercentEscape(CByteString& destination, const char* source, const char* set, int low, int high);
// The length of the "name:password@" that begins the text (an authority
// after its "//"), through the '@'; 0 when the text does not begin with a
// name and a password, neither empty, of bytes that are not ':', '@' or '/'
// up to the text's end or a NUL.
UINT UserInfoLength(const char* text, UINT length);
// The upper-case hex digit of a nibble ('0' above 15).
char HexDigit(unsigned nibble);
// Removes "/./" and "/../" segments (with the given separator).
void RemoveDotSegments(CByteString& path, char separator = '/');
// Whether the extension (without its '.') marks a file that is not a page,
// ignoring case.
BOOL IsNonPageExtension(const char* extension);
