// Reply headers into a cookie jar, then the Cookie lines of a few
// addresses: every cookie kept belongs to the replying host's domain, and
// every Cookie line is bounded and holds no control byte. Input: the
// header block of one reply from http://www.example.com/d/p.html.
#include <cstddef>
#include <cstdint>

#include "engine/cookies.h"

namespace {

void CheckLine(const CByteString& line) {
  if (line.GetSize() > CookieLimit::HeaderBytes) __builtin_trap();
  for (UINT i = 0; i < line.GetSize(); ++i)
    if (static_cast<unsigned char>(line[i]) < 0x20) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  static const CUrlParts reply("http://www.example.com/d/p.html", g_DefaultUrl);
  static const CUrlParts others[] = {
      CUrlParts("http://www.example.com/", g_DefaultUrl),
      CUrlParts("https://img.example.com/d/x/", g_DefaultUrl),
      CUrlParts("http://badexample.com/d/", g_DefaultUrl),
  };
  CProjectProperties properties;
  properties.NoCookies = 0;
  properties.BrowserCookies = 1;
  CByteString headers(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CVector<CCookie> jar;
  ParseSetCookies(headers, reply, jar, properties, 1000000);
  ParseSetCookies(headers, reply, jar, properties, 1000000);
  if (jar.GetSize() > CookieLimit::JarCookies) __builtin_trap();
  for (const CCookie& cookie : jar)
    if (!DomainMatches("www.example.com", cookie.Domain.GetText())) __builtin_trap();
  CheckLine(BuildCookieHeader(reply, jar, properties));
  for (const CUrlParts& url : others) {
    CByteString line = BuildCookieHeader(url, jar, properties);
    CheckLine(line);
    if (url.Host == "badexample.com" && !line.IsEmpty()) __builtin_trap();
  }
  return 0;
}
