#include "foundation/url.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "foundation/keyword.h"

const CUrlParts g_DefaultUrl(UrlScheme::Http, 80, "", "/", "");

namespace {

struct SchemeName {
  const char* text;  // with its ':'
  BYTE code;
};

// Compared in this order.
const SchemeName kSchemeNames[] = {
    {"http:", UrlScheme::Http},     {"ftp:", UrlScheme::Ftp},       {"news:", UrlScheme::News},
    {"mailto:", UrlScheme::Mailto}, {"gopher:", UrlScheme::Gopher}, {"https:", UrlScheme::Https},
};

const WORD kDefaultPorts[] = {0, 80, 21, 215, 110, 70, 2, 443};

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsNoCase(const char* a, const char* b, UINT n) {
  for (UINT i = 0; i < n; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The scheme written at p[pos]: letters followed by ':'. Gives -1 when the
// text has none there; otherwise the code (0 when unknown), *end just past
// the ':' and, for a single letter, the drive number.
int ReadScheme(const char* p, UINT n, UINT pos, UINT* end, WORD* drive) {
  UINT k = pos;
  while (k < n && IsAsciiLetter(p[k])) ++k;
  if (k == pos || k >= n || p[k] != ':') return -1;
  *end = k + 1;
  if (k - pos == 1) {
    *drive = static_cast<WORD>(AsciiLower(p[pos]) - 'a');
    return UrlScheme::LocalDrive;
  }
  const UINT length = k + 1 - pos;
  for (const SchemeName& s : kSchemeNames) {
    if (std::strlen(s.text) == length && EqualsNoCase(p + pos, s.text, length)) return s.code;
  }
  return UrlScheme::Unknown;
}

// A byte of a user name or password: the expression "[^:@/]".
inline bool IsUserInfoByte(unsigned char c) { return c != 0 && c != ':' && c != '@' && c != '/'; }

// A copy of a string's bytes; reading never writes the source, so shared
// read-only values (the default address, a base used by several threads)
// stay untouched.
void CopyBytes(CByteString& to, const CByteString& from) {
  to.Assign(from.GetSize() ? from.PtrAt(0) : nullptr, from.GetSize());
}

inline bool InEscapeSet(unsigned char b, const char* set, int low, int high) {
  // The NUL counts as a member of every set.
  return static_cast<int>(b) <= low || static_cast<int>(b) >= high || b == 0 ||
         std::strchr(set, b) != nullptr;
}

void EscapeBytes(CByteString& destination, const char* source, UINT n, const char* set, int low, int high) {
  destination.Grow(2 * n);
  for (UINT i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(source[i]);
    if (InEscapeSet(b, set, low, high)) {
      destination.AppendChar('%');
      destination.AppendChar(HexDigit(b >> 4));
      destination.AppendChar(HexDigit(b & 15));
    } else {
      destination.AppendChar(static_cast<char>(b));
    }
  }
}

inline const char* Bytes(const CByteString& s) { return s.GetSize() ? s.PtrAt(0) : ""; }

}  // namespace

// The text being parsed and how far the parse has got.
struct CUrlParts::Cursor {
  const char* p;
  UINT n;
  UINT pos;
  bool inheriting;    // parts still come from the base
  bool hadAuthority;  // the text named its own host
};

CUrlParts::CUrlParts(const char* text, const CUrlParts& base, BOOL addHttp) { Parse(text, base, addHttp); }

CUrlParts::CUrlParts(BYTE scheme, WORD port, const char* host, const char* path, const char* file)
    : Scheme(scheme), Port(port), Host(host), Path(path), File(file) {}

WORD CUrlParts::GetDefaultPort(BYTE scheme) { return scheme < 8 ? kDefaultPorts[scheme] : 0; }

void CUrlParts::Clear() {
  Scheme = UrlScheme::Unknown;
  Port = 0;
  Host.RemoveAll();
  Path.RemoveAll();
  File.RemoveAll();
}

BOOL CUrlParts::Parse(const char* text, const CUrlParts& base, BOOL addHttp) {
  Clear();
  if (text == nullptr || *text == 0) return FALSE;

  // The text worked on, in a buffer of its own (on the stack when short),
  // with room for an "http://" in front: control bytes out, backslashes
  // become slashes, then spaces off both ends (after the control bytes, so
  // a line break before a space cannot leave the space in front).
  constexpr std::size_t kPrefix = 7;  // "http://"
  const std::size_t length = std::strlen(text);
  if (length >= CByteString::kMaxCount) return FALSE;
  char local[512];
  std::unique_ptr<char[]> heap;
  char* buffer = local;
  if (kPrefix + length + 1 > sizeof local) {
    heap.reset(new char[kPrefix + length + 1]);
    buffer = heap.get();
  }
  char* work = buffer + kPrefix;
  UINT n = 0;
  for (std::size_t r = 0; r < length; ++r) {
    const char c = text[r];
    if (static_cast<unsigned char>(c) < 0x20) continue;
    work[n++] = c == '\\' ? '/' : c;
  }
  while (n > 0 && work[n - 1] == ' ') --n;
  while (n > 0 && *work == ' ') {
    ++work;
    --n;
  }
  work[n] = 0;

  if (addHttp) {
    UINT end = 0;
    WORD drive = 0;
    int scheme = ReadScheme(work, n, 0, &end, &drive);
    if (scheme < 0) scheme = base.Scheme;
    if (scheme == UrlScheme::Http && !StrIStartsWith(work, "http://")) {
      work -= kPrefix;  // there is room: at least kPrefix bytes lie before it
      std::memcpy(work, "http://", kPrefix);
      n += kPrefix;
    }
  }

  // The query is kept aside where it lies.
  const char* query = static_cast<const char*>(std::memchr(work, '?', n));
  const UINT queryLength = query ? static_cast<UINT>(work + n - query) : 0;
  if (query) n = static_cast<UINT>(query - work);

  Cursor c{work, n, 0, true, false};
  if (!ParseScheme(c, base)) return FALSE;
  switch (Scheme) {
    case UrlScheme::News:
      ParsePath(c, base);
      return TRUE;
    case UrlScheme::Mailto:
      return ParseMailto(c);
    case UrlScheme::LocalDrive:
      if (Port == UnknownDrive) Port = base.Port;
      ParsePath(c, base);
      ParseFile(c, base);
      return TRUE;  // a query means nothing for a local file
    default:
      break;
  }
  ParseAuthority(c, base);
  if (!ParsePort(c, base)) return FALSE;
  ParsePath(c, base);
  ParseFile(c, base);
  if (queryLength > 0) {
    // An inherited file gives up its own query for the new one.
    const int old = File.FindChar('?');
    if (old >= 0) File.Truncate(static_cast<UINT>(old));
    File.AppendBytes(query, queryLength);
  }
  return TRUE;
}

BOOL CUrlParts::ParseScheme(Cursor& c, const CUrlParts& base) {
  UINT end = 0;
  WORD drive = 0;
  const int scheme = ReadScheme(c.p, c.n, c.pos, &end, &drive);
  if (scheme < 0) {
    Scheme = base.Scheme;
    if (Scheme == UrlScheme::LocalDrive) Port = UnknownDrive;
  } else {
    Scheme = static_cast<BYTE>(scheme);
    if (Scheme == UrlScheme::LocalDrive) Port = drive;
    c.pos = end;
  }
  return Scheme != UrlScheme::Unknown;
}

BOOL CUrlParts::ParseMailto(Cursor& c) {
  const char* rest = c.p + c.pos;
  const char* at = static_cast<const char*>(std::memchr(rest, '@', c.n - c.pos));
  if (at == nullptr) return FALSE;
  File.Assign(rest, static_cast<UINT>(at - rest));
  Host.Assign(at + 1, static_cast<UINT>(c.p + c.n - (at + 1)));
  return TRUE;
}

void CUrlParts::ParseAuthority(Cursor& c, const CUrlParts& base) {
  if (c.n - c.pos < 2 || c.p[c.pos] != '/' || c.p[c.pos + 1] != '/') {
    CopyBytes(Host, base.Host);
    return;
  }
  c.pos += 2;
  const UINT nameStart = c.pos + UserInfoLength(c.p + c.pos, c.n - c.pos);
  UINT nameEnd = nameStart;
  while (nameEnd < c.n && c.p[nameEnd] != ':' && c.p[nameEnd] != '/') ++nameEnd;
  // The user name and password as written, the name lower-cased.
  Host.Assign(c.p + c.pos, nameEnd - c.pos);
  for (UINT i = nameStart - c.pos; i < nameEnd - c.pos; ++i) *Host.PtrAt(i) = AsciiLower(*Host.PtrAt(i));
  c.pos = nameEnd;
  c.inheriting = false;
  c.hadAuthority = true;
}

BOOL CUrlParts::ParsePort(Cursor& c, const CUrlParts& base) {
  if (c.pos < c.n && c.p[c.pos] == ':') {
    if (c.pos + 1 < c.n && IsDigit(c.p[c.pos + 1])) {
      UINT value = 0;
      UINT k = c.pos + 1;
      for (; k < c.n && IsDigit(c.p[k]); ++k) {
        value = value * 10 + static_cast<UINT>(c.p[k] - '0');
        // A port beyond 16 bits names no server: refuse it rather than
        // contact port (n mod 65536).
        if (value > 0xFFFF) return FALSE;
      }
      Port = static_cast<WORD>(value);
      c.pos = k;
      c.inheriting = false;
      return TRUE;
    }
    if (c.hadAuthority && (c.pos + 1 == c.n || c.p[c.pos + 1] == '/')) {
      // "host:" with nothing after the colon: the scheme's own port.
      ++c.pos;
      Port = GetDefaultPort(Scheme);
      c.inheriting = false;
      return TRUE;
    }
  }
  Port = c.inheriting ? base.Port : GetDefaultPort(Scheme);
  return TRUE;
}

void CUrlParts::ParsePath(Cursor& c, const CUrlParts& base) {
  const char* rest = c.p + c.pos;
  const UINT restLength = c.n - c.pos;
  int last = -1;
  for (UINT i = restLength; i-- > 0;) {
    if (rest[i] == '/') {
      last = static_cast<int>(i);
      break;
    }
  }
  if (last < 0) {
    if (c.inheriting)
      CopyBytes(Path, base.Path);
    else
      Path = "/";
  } else {
    if (rest[0] == '/') {
      Path.Assign(rest, static_cast<UINT>(last + 1));
    } else {
      // A relative directory, after the base's; room for both at once.
      if (!Path.Reserve(base.Path.GetSize() + static_cast<UINT>(last) + 3)) throw std::bad_alloc();
      CopyBytes(Path, base.Path);
      Path.AppendBytes(rest, static_cast<UINT>(last + 1));
    }
    c.pos += static_cast<UINT>(last + 1);
    c.inheriting = false;
  }
  if (Path.IsEmpty() || *Path.PtrAt(0) != '/') Path.PrependText("/");
  if (*Path.GetLast() != '/') Path.AppendChar('/');
  RemoveDotSegments(Path);
}

void CUrlParts::ParseFile(Cursor& c, const CUrlParts& base) {
  if (c.pos < c.n) {
    File.Assign(c.p + c.pos, c.n - c.pos);
    c.inheriting = false;
  } else if (c.inheriting) {
    CopyBytes(File, base.File);
  } else {
    File.RemoveAll();
  }
}

namespace {

// The scheme's text (GetSchemeText) without a string of its own: `drive`
// holds a local drive's. Null for a code above 7.
const char* SchemeTextOf(BYTE scheme, WORD port, char (&drive)[3]) {
  switch (scheme) {
    case UrlScheme::Unknown:
      return "(unknown)";
    case UrlScheme::LocalDrive:
      drive[0] = port < 26 ? static_cast<char>('a' + port) : '?';
      drive[1] = ':';
      drive[2] = 0;
      return drive;
    default:
      break;
  }
  for (const SchemeName& s : kSchemeNames) {
    if (s.code == scheme) return s.text;
  }
  return nullptr;
}

void AppendView(CByteString& out, std::string_view text) {
  out.AppendBytes(text.data(), static_cast<UINT>(text.size()));
}

std::string_view View(const CByteString& s) { return {s.GetSize() ? s.PtrAt(0) : "", s.GetSize()}; }

}  // namespace

CByteString CUrlParts::GetSchemeText() const {
  char drive[3];
  const char* text = SchemeTextOf(Scheme, Port, drive);
  return CByteString(text ? text : "(Error)");
}

void CUrlParts::AppendUrl(CByteString& out, BYTE scheme, WORD port, std::string_view host,
                          std::string_view path, std::string_view file) {
  if (scheme > UrlScheme::Https) {
    out.AppendText("(error)");
    return;
  }
  if (scheme == UrlScheme::Mailto) {
    AppendView(out, file);
    out.AppendChar('@');
    AppendView(out, host);
    return;
  }
  char drive[3];
  out.AppendText(SchemeTextOf(scheme, port, drive));
  if (scheme != UrlScheme::LocalDrive) {
    out.AppendText("//");
    AppendView(out, host);
    if (port != GetDefaultPort(scheme)) {
      // ":" and the port in decimal, written backwards from the end.
      char number[8];
      char* p = number + sizeof number;
      unsigned n = port;
      do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n);
      *--p = ':';
      out.AppendBytes(p, static_cast<UINT>(number + sizeof number - p));
    }
  }
  AppendView(out, path);
  AppendView(out, file);
}

void CUrlParts::AppendPrintedUrl(CByteString& out, bool escaped) const {
  if (!escaped) {
    AppendUrl(out, Scheme, Port, View(Host), View(Path), View(File));
    return;
  }
  // Other schemes than http and https keep their texts as stored here too.
  const CByteString path = GetEscapedPath(), file = GetEscapedFile();
  AppendUrl(out, Scheme, Port, View(Host), View(path), View(file));
}

CByteString CUrlParts::GetUrl() const {
  CByteString out;
  // Room for the whole address at once rather than growing by steps.
  if (!out.Reserve(Host.GetSize() + Path.GetSize() + File.GetSize() + 24)) throw std::bad_alloc();
  AppendPrintedUrl(out, false);
  return out;
}

CByteString CUrlParts::GetEscapedUrl() const {
  CByteString out;
  AppendPrintedUrl(out, true);
  return out;
}

CByteString CUrlParts::GetEscapedPath() const {
  if (Scheme != UrlScheme::Http && Scheme != UrlScheme::Https) return Path;
  CByteString out;
  EscapeBytes(out, Bytes(Path), Path.GetSize(), " ", 31, 127);
  return out;
}

CByteString CUrlParts::GetEscapedFile() const {
  if (Scheme != UrlScheme::Http && Scheme != UrlScheme::Https) return File;
  CByteString out;
  const int q = File.FindChar('?');
  const UINT nameLength = q < 0 ? File.GetSize() : static_cast<UINT>(q) + 1;  // the '?' goes with the name
  EscapeBytes(out, Bytes(File), nameLength, " ", 31, 127);
  // The query keeps everything but spaces (and NULs) as it is.
  if (nameLength < File.GetSize())
    EscapeBytes(out, File.PtrAt(nameLength), File.GetSize() - nameLength, " ", 0, 256);
  return out;
}

CByteString CUrlParts::GetEscapedPathAndFile() const {
  CByteString out = GetEscapedPath();
  out.AppendString(GetEscapedFile());
  return out;
}

UINT CUrlParts::UserInfoSize() const {
  if (Scheme != UrlScheme::Http && Scheme != UrlScheme::Https && Scheme != UrlScheme::Ftp &&
      Scheme != UrlScheme::Gopher)
    return 0;
  const int at = Host.FindChar('@');
  return at >= 0 ? static_cast<UINT>(at) + 1 : 0;
}

void CUrlParts::StripUserInfo() {
  const UINT size = UserInfoSize();
  if (size > 0) Host.RemoveAt(0, size);
}

const char* CUrlParts::GetHostWithoutUserInfo() const { return Host.GetText() + UserInfoSize(); }

BOOL CUrlParts::IsSameAs(const CUrlParts& other) const {
  return Scheme == other.Scheme && Port == other.Port && Host.GetSize() == other.Host.GetSize() &&
         EqualsNoCase(Bytes(Host), Bytes(other.Host), Host.GetSize()) && Path.SameBytes(other.Path) &&
         File.SameBytes(other.File);
}

UINT UserInfoLength(const char* text, UINT length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  UINT i = 0;
  while (i < length && IsUserInfoByte(p[i])) ++i;
  if (i == 0 || i >= length || p[i] != ':') return 0;
  const UINT password = ++i;
  while (i < length && IsUserInfoByte(p[i])) ++i;
  if (i == password || i >= length || p[i] != '@') return 0;
  return i + 1;
}

char HexDigit(unsigned nibble) { return nibble <= 15 ? "0123456789ABCDEF"[nibble] : '0'; }

void PercentEscape(CByteString& destination, const char* source, const char* set, int low, int high) {
  if (source == nullptr) return;
  EscapeBytes(destination, source, static_cast<UINT>(std::strlen(source)), set ? set : "", low, high);
}

// One pass each for "/./" and "/../", equal in effect to replacing the first
// occurrence over and over: the output is kept free of occurrences, so the
// only one to look at ends at the byte just written. Both passes write in
// place: the output never runs ahead of the bytes read.
void RemoveDotSegments(CByteString& path, char separator) {
  const char sep = separator;
  const UINT n = path.GetSize();
  if (n == 0) return;
  char* d = path.PtrAt(0);
  // Most paths hold neither: they stay as they are.
  bool any = false;
  for (UINT i = 0; i + 2 < n && !any; ++i)
    any = d[i] == sep && d[i + 1] == '.' &&
          (d[i + 2] == sep || (i + 3 < n && d[i + 2] == '.' && d[i + 3] == sep));
  if (!any) return;
  // Every "/./" becomes "/" (so "/././" does too).
  UINT w = 0;
  for (UINT r = 0; r < n; ++r) {
    d[w++] = d[r];
    if (w >= 3 && d[w - 3] == sep && d[w - 2] == '.' && d[w - 1] == sep) w -= 2;
  }
  // Each "/../" takes the segment before it; a leading one just loses its
  // "/..", and so does one after an empty segment.
  const UINT m = w;
  w = 0;
  for (UINT r = 0; r < m; ++r) {
    d[w++] = d[r];
    while (w >= 4 && d[w - 4] == sep && d[w - 3] == '.' && d[w - 2] == '.' && d[w - 1] == sep) {
      const UINT i = w - 4;
      UINT k = i == 0 ? 0 : i - 1;
      while (k > 0 && d[k] != sep) --k;
      w = (k > 0 && d[k - 1] == sep) ? i : k;
      d[w++] = sep;
    }
  }
  path.Truncate(w);
}

BOOL IsNonPageExtension(const char* extension) {
  static const CKeywordTable extensions(FALSE,
                                        "jpg,jpeg,gif,png,pdf,css,js,wav,mid,midi,mp2,mp3,mp4,avi,divx,mpg,"
                                        "mpeg,mov,qt,rm,ram,rpm,wma,wmv,asf,asx,map,"
                                        "class,zip,lzh,cab,jar,sit,rar",
                                        ',');
  return extensions.Contains(extension);
}
