/*
 * Turns the cookie lines of a reply into records in a jar, and turns that jar back into the text
 * of a request's Cookie header. ParseSetCookies finds the lines, ParseCookieLine splits one into
 * pairs and attributes, and StoreCookie decides whether a finished record enters the jar.
 * CookieFits guards both directions: StoreCookie asks it about the replying address,
 * BuildCookieHeader about the address being requested. The CZelDoc methods at the end hand the
 * document's or the job's data to the free functions of the same names.
 */
#include "engine/cookies.h"

#include <cstdint>
#include <cstring>

#include "foundation/services.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"

namespace {

constexpr char kSetCookie[] = "set-cookie:";
// sizeof counts the closing zero byte, so one is taken off, leaving 11.
constexpr UINT kSetCookieLength = sizeof(kSetCookie) - 1;

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Both texts must hold at least n bytes; DomainMatches settles the lengths before it calls this.
bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// A host written as an IPv4 or IPv6 address has no parent domain.
bool IsAddressLiteral(const char* host) {
  if (std::strchr(host, ':') || *host == '[') return true;
  for (const char* p = host; *p; ++p)
    if ((*p < '0' || *p > '9') && *p != '.') return false;
  return true;
}

// The host of an address without any "user:password@" in front.
CByteString HostOf(const CUrlParts& url) {
  const char* host = url.Host.GetText();
  // The last '@' counts, so a password that itself holds one is cut off whole: "u:p@w@h" gives
  // "h".
  const char* at = std::strrchr(host, '@');
  return CByteString(at ? at + 1 : host);
}

// A signed decimal number at the start of the text, limited to +-10^12 so
// that any sum with a time stays far inside 64 bits.
std::int64_t ParseDecimal(const char* text) {
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  // Once the value has reached 10^12 further digits are read but not added, so the multiplication
  // cannot overflow. Text without digits gives 0.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < 1000000000000LL) value = value * 10 + (*text - '0');
  return negative ? -value : value;
}

// Moves the two pointers inward over spaces only, not tabs; a part made of spaces ends with begin
// == end.
void TrimBlanks(const char*& begin, const char*& end) {
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
}

// The attributes a Set-Cookie line may carry. Known attributes the jar does
// not keep are recognised too, so that they never become cookies.
enum class Attribute { None, Expires, MaxAge, Domain, Path, Secure, Version, Ignored };

Attribute AttributeOf(const CByteString& name) {
  static const struct {
    const char* name;
    Attribute attribute;
  } kNames[] = {
      {"expires", Attribute::Expires},  {"max-age", Attribute::MaxAge},
      {"domain", Attribute::Domain},    {"path", Attribute::Path},
      {"secure", Attribute::Secure},    {"version", Attribute::Version},
      {"httponly", Attribute::Ignored}, {"samesite", Attribute::Ignored},
      {"priority", Attribute::Ignored}, {"partitioned", Attribute::Ignored},
      {"comment", Attribute::Ignored},  {"commenturl", Attribute::Ignored},
      {"discard", Attribute::Ignored},  {"port", Attribute::Ignored},
  };
  for (const auto& n : kNames)
    if (name.EqualsNoCase(n.name)) return n.attribute;
  return Attribute::None;
}

// One Set-Cookie value, split at ';'. The first pair names the cookie and
// the attributes after it complete it. A further pair while a cookie is
// held stores that cookie as it stands and is itself dropped; a pair after
// that starts the next cookie, with the attributes seen so far. A bare
// word is a cookie (its name and value) only as the line's first pair.
int ParseCookieLine(const CByteString& value, const CUrlParts& url, CVector<CCookie>& jar, CTimeStamp now) {
  // Attributes write straight into this one record. It is not cleared after a successful store, so
  // they carry over to a later pair; a refusal by StoreCookie does reset it.
  CCookie cookie = MakeDefaultCookie(url);
  BOOL held = FALSE;
  BOOL pairSeen = FALSE;
  int count = 0;
  const char* p = value.GetText();
  const char* const stop = p + value.GetSize();
  while (p < stop) {
    const char* end = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(stop - p)));
    if (!end) end = stop;
    const char* begin = p;
    // The next start must be taken before trimming, which pulls end back from the semicolon.
    p = end + 1;
    TrimBlanks(begin, end);
    if (begin == end) continue;
    // Only the first '=' divides the part, so "a=b=c" is the name "a" with the value "b=c".
    const char* eq = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
    const char* nameEnd = eq ? eq : end;
    const char* valueBegin = eq ? eq + 1 : end;
    const char* nameBegin = begin;
    TrimBlanks(nameBegin, nameEnd);
    TrimBlanks(valueBegin, end);
    CByteString name(nameBegin, static_cast<int>(nameEnd - nameBegin));
    CByteString rest(valueBegin, static_cast<int>(end - valueBegin));
    switch (AttributeOf(name)) {
      case Attribute::Expires:
        cookie.Expires = rest.ParseHttpDate();
        continue;
      case Attribute::MaxAge:
        // Max-age and expires share one field, so whichever comes later in the line wins. With now
        // at 1000000, "max-age=60" gives 1000060.
        cookie.Expires.SetSeconds(std::int64_t{now.GetTime()} + ParseDecimal(rest.GetText()));
        continue;
      case Attribute::Domain:
        cookie.Domain = rest == "." ? HostOf(url) : rest;
        continue;
      case Attribute::Path:
        cookie.Path = rest;
        continue;
      case Attribute::Secure:
        cookie.Secure = 1;
        continue;
      case Attribute::Version: {
        std::int64_t v = ParseDecimal(rest.GetText());
        // Clamped before narrowing: "version=9999999999" becomes 2147483647 instead of wrapping.
        cookie.Version = static_cast<LONG>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
        continue;
      }
      case Attribute::Ignored:
        continue;
      case Attribute::None:
        break;
    }
    // In "a=1; b=2; path=/" the second pair stores a=1 with the default path; the path that
    // follows changes the record but no cookie is held any more.
    if (held) {
      count += StoreCookie(url, cookie, jar) ? 1 : 0;
      held = FALSE;
      continue;
    }
    if (!eq && pairSeen) continue;  // an attribute this program does not know
    cookie.Name = name;
    cookie.Value = eq ? rest : name;
    held = TRUE;
    pairSeen = TRUE;
  }
  // The last cookie waits until here because attributes anywhere after its pair may still change
  // it.
  if (held) count += StoreCookie(url, cookie, jar) ? 1 : 0;
  return count;
}

}  // namespace

BOOL DomainMatches(const char* host, const char* domain) {
  if (!host || !domain) return FALSE;
  if (*domain == '.') ++domain;
  size_t hostLength = std::strlen(host);
  size_t domainLength = std::strlen(domain);
  if (!hostLength || !domainLength) return FALSE;
  // Equal lengths are settled before the tests below, which is why "localhost" and an IP address
  // still match themselves.
  if (hostLength == domainLength) return EqualNoCase(host, domain, hostLength) ? TRUE : FALSE;
  if (hostLength < domainLength + 1 || !std::strchr(domain, '.') || IsAddressLiteral(host)) return FALSE;
  const char* tail = host + (hostLength - domainLength);
  return tail[-1] == '.' && EqualNoCase(tail, domain, domainLength) ? TRUE : FALSE;
}

BOOL CookieFits(const CCookie& cookie, const CUrlParts& url) {
  if (!DomainMatches(HostOf(url).GetText(), cookie.Domain.GetText())) return FALSE;
  CByteString path = url.GetEscapedPath();
  // The size test comes first so that memcmp never reads past the address's path. This is a plain
  // prefix: a cookie path "/x" also fits "/xyz/".
  return path.GetSize() >= cookie.Path.GetSize() &&
                 (cookie.Path.IsEmpty() ||
                  std::memcmp(path.PtrAt(0), cookie.Path.PtrAt(0), cookie.Path.GetSize()) == 0)
             ? TRUE
             : FALSE;
}

CCookie MakeDefaultCookie(const CUrlParts& url) {
  CCookie cookie;
  cookie.Domain = HostOf(url);
  cookie.Path = url.GetEscapedPath();
  return cookie;
}

int ParseSetCookies(const CByteString& headerBlock, const CUrlParts& url, CVector<CCookie>& jar,
                    const CProjectProperties& properties, CTimeStamp now) {
  if (properties.NoCookies) return 0;
  int count = 0;
  // The search resumes behind the name just found, also after a skipped match, so the loop moves
  // forward each time.
  for (int at = headerBlock.FindNoCase(kSetCookie); at >= 0;
       at = headerBlock.FindNoCase(kSetCookie, static_cast<UINT>(at) + kSetCookieLength)) {
    // A header name begins its line: "x-set-cookie:" or a value that
    // mentions the name sets nothing.
    if (at > 0 && headerBlock[static_cast<UINT>(at) - 1] != '\n' &&
        headerBlock[static_cast<UINT>(at) - 1] != '\r')
      continue;
    CByteString value = headerBlock.GetField(kSetCookie, static_cast<UINT>(at), static_cast<UINT>(at) + 1);
    count += ParseCookieLine(value, url, jar, now);
  }
  return count;
}

BOOL StoreCookie(const CUrlParts& url, CCookie& cookie, CVector<CCookie>& jar) {
  // Summed in 64 bits so that two large sizes cannot wrap round to a small total and pass the
  // limit.
  std::uint64_t bytes = std::uint64_t{cookie.Name.GetSize()} + cookie.Value.GetSize();
  int found = -1;
  if (bytes <= CookieLimit::CookieBytes && CookieFits(cookie, url)) {
    found = jar.Find(cookie);
    if (found >= 0) {
      // An equal value leaves the stored record wholly as it was, its path and expiry included.
      if (jar[static_cast<UINT>(found)].Value.SameBytes(cookie.Value)) return FALSE;
      // Overwriting in place keeps the cookie's position, and so its order in the header, and
      // works in a full jar.
      jar[static_cast<UINT>(found)] = cookie;
      return TRUE;
    }
    if (jar.GetSize() < CookieLimit::JarCookies && jar.Append(cookie) >= 0) return TRUE;
  }
  // ParseCookieLine goes on using this record, so a refused domain or path must not stick to the
  // next pair.
  cookie = MakeDefaultCookie(url);
  return FALSE;
}

CByteString GetBrowserCookies(const char* /*url*/) { return CByteString(); }

CByteString BuildCookieHeader(const CUrlParts& url, const CVector<CCookie>& jar,
                              const CProjectProperties& properties, CBrowserCookieSource browser) {
  CByteString header;
  if (properties.NoCookies) return header;
  const BOOL https = url.Scheme == UrlScheme::Https;
  CByteString pair;
  for (const CCookie& cookie : jar) {
    if (cookie.Secure && !https) continue;
    if (!CookieFits(cookie, url)) continue;
    pair.RemoveAll();
    if (cookie.Version != 0) {
      pair.AppendText("$Version=");
      pair.AppendString(IntToString(cookie.Version));
      pair.AppendText("; ");
    }
    pair.AppendString(cookie.Name);
    pair.AppendChar('=');
    pair.AppendString(cookie.Value);
    // The 2 stands for the "; " that joins the pair to what is already there.
    std::uint64_t length = std::uint64_t{header.GetSize()} + (header.IsEmpty() ? 0 : 2) + pair.GetSize();
    // Skips this pair only; a shorter one later in the jar may still fit.
    if (length > CookieLimit::HeaderBytes) continue;
    if (!header.IsEmpty()) header.AppendText("; ");
    header.AppendString(pair);
  }
  if (properties.BrowserCookies && browser) {
    CByteString own = browser(url.GetUrl().GetText());
    // Another program's text goes into a header line: no line breaks.
    own.RemoveNonPrintable(FALSE);
    // Measured after the clean-up, which can shorten the text. The browser's text goes in whole or
    // not at all.
    std::uint64_t length = std::uint64_t{header.GetSize()} + (header.IsEmpty() ? 0 : 2) + own.GetSize();
    if (!own.IsEmpty() && length <= CookieLimit::HeaderBytes) {
      if (!header.IsEmpty()) header.AppendText("; ");
      header.AppendString(own);
    }
  }
  return header;
}

int CZelDoc::ParseSetCookies(const CFetchJob& job) {
  // The leading :: is needed: inside the class the plain name would find the member itself.
  return ::ParseSetCookies(job.HeaderBlock, job.Url, CookieJar, Properties, CTimeStamp::GetCurrentTime());
}

BOOL CZelDoc::StoreCookie(const CFetchJob& job, CCookie& cookie, CVector<CCookie>& jar) {
  return ::StoreCookie(job.Url, cookie, jar);
}

CByteString CZelDoc::BuildCookieHeader(const CUrlParts& url, const CVector<CCookie>& jar) {
  return ::BuildCookieHeader(url, jar, Properties);
}
