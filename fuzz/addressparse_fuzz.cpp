// Two readings of the address parse against the forms they replace, on the
// same input. The authority's "name:password@" against the expression
// "^[^:@/]+:[^:@/]+@" run by the program's engine (ignoring case): the same
// prefix for every input, and the same host from a whole parse of "http://"
// and the input where nothing else of the parse (control bytes,
// backslashes, a query, trailing spaces) changes the text. And the removal
// of dot segments in place against the earlier one that built a new string,
// with either separator.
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

// The removal as it was written before: a new string, byte by byte, each
// pass looking at what it has just appended.
std::string ReferenceDotSegments(const std::string& path, char sep) {
  auto endsWith = [&](const std::string& out, const char* tail) {
    const std::size_t k = std::strlen(tail);
    if (out.size() < k) return false;
    for (std::size_t i = 0; i < k; ++i)
      if (out[out.size() - k + i] != (tail[i] == '/' ? sep : tail[i])) return false;
    return true;
  };
  std::string out;
  for (char c : path) {
    out += c;
    if (endsWith(out, "/./")) out.resize(out.size() - 2);
  }
  const std::string in = out;
  out.clear();
  for (char c : in) {
    out += c;
    while (endsWith(out, "/../")) {
      const std::size_t i = out.size() - 4;
      std::size_t k = i == 0 ? 0 : i - 1;
      while (k > 0 && out[k] != sep) --k;
      out.resize((k > 0 && out[k - 1] == sep) ? i : k);
      out += sep;
    }
  }
  return out;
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
  for (char sep : {'/', '\\'}) {
    CByteString path(text, static_cast<int>(size));
    RemoveDotSegments(path, sep);
    if (std::string(path.GetText(), path.GetSize()) != ReferenceDotSegments(std::string(text, size), sep))
      __builtin_trap();
  }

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
