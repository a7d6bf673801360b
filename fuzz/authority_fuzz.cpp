// The direct reading of an authority's "name:password@" against the
// expression it replaces, "^[^:@/]+:[^:@/]+@" run by the program's engine
// (ignoring case): the same prefix for every input, and the same host from a
// whole parse of "http://" and the input where nothing else of the parse
// (control bytes, backslashes, a query, trailing spaces) changes the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/regexp.h"
#include "foundation/url.h"

namespace {

// The prefix as the parse found it before: through the first '@' when the
// expression matches at the start.
UINT ExpressionPrefix(const char* text, std::size_t length) {
  static const CRegExp userInfo("^[^:@/]+:[^:@/]+@");
  if (userInfo.Find(text, length, 0) != 0) return 0;
  return static_cast<UINT>(static_cast<const char*>(std::memchr(text, '@', length)) - text) + 1;
}

bool ParseKeepsTheText(const std::string& text) {
  if (!text.empty() && text.back() == ' ') return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == '\\' || c == '?') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const UINT prefix = ExpressionPrefix(text, size);
  if (UserInfoLength(text, static_cast<UINT>(size)) != prefix) __builtin_trap();

  const std::string rest(text, size);
  if (!ParseKeepsTheText(rest)) return 0;
  std::string host = rest.substr(0, prefix);
  for (std::size_t i = prefix; i < rest.size() && rest[i] != ':' && rest[i] != '/'; ++i)
    host += (rest[i] >= 'A' && rest[i] <= 'Z') ? static_cast<char>(rest[i] + 32) : rest[i];
  const CUrlParts url(("http://" + rest).c_str(), g_DefaultUrl);
  if (url.Scheme != UrlScheme::Http) return 0;  // a port beyond 16 bits fails the parse
  if (std::string(url.Host.GetText(), url.Host.GetSize()) != host) __builtin_trap();
  return 0;
}
