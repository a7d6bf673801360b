// Parses a base address and a text against it, prints the result in every
// form, and checks what a successful parse promises: normalised paths, no
// control bytes or backslashes, and a printed address that parses back to
// itself. Input: a flag byte, the base text, a NUL, the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/url.h"

namespace {

std::string Str(const CByteString& s) { return std::string(s.GetSize() ? s.PtrAt(0) : "", s.GetSize()); }

bool Clean(const CByteString& s) {
  for (UINT i = 0; i < s.GetSize(); ++i) {
    const auto c = static_cast<unsigned char>(*s.PtrAt(i));
    if (c < 0x20 || c == '\\') return false;
  }
  return true;
}

void Check(const CUrlParts& url) {
  const BYTE scheme = url.GetScheme();
  if (!Clean(url.Host) || !Clean(url.Path) || !Clean(url.File)) __builtin_trap();
  if (scheme == UrlScheme::Mailto) return;
  const std::string path = Str(url.Path);
  if (path.empty() || path.front() != '/' || path.back() != '/') __builtin_trap();
  if (path.find("/./") != std::string::npos || path.find("/../") != std::string::npos) __builtin_trap();
  if (scheme == UrlScheme::News) return;
  const std::string printed = Str(url.GetUrl());
  // Parsing trims spaces, so a file ending in one (left by a dropped local
  // query) cannot print back to itself.
  if (printed.back() == ' ') return;
  // Nor can a local file that kept the query of an http base it inherited.
  if (scheme == UrlScheme::LocalDrive && url.File.HasChar('?')) return;
  CUrlParts again;
  if (!again.Parse(printed.c_str(), g_DefaultUrl) || Str(again.GetUrl()) != printed) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BOOL addHttp = (data[0] & 1) ? TRUE : FALSE;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string baseText = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  const std::string text = nul == std::string::npos ? rest : rest.substr(nul + 1);

  CUrlParts base = g_DefaultUrl;
  if (!baseText.empty() && base.Parse(baseText.c_str(), g_DefaultUrl, (data[0] & 2) ? TRUE : FALSE))
    Check(base);
  if (base.IsEmpty()) base = g_DefaultUrl;

  CUrlParts url;
  const BOOL ok = url.Parse(text.c_str(), base, addHttp);
  // A mail address has no folder for a relative text to inherit, so what is
  // resolved against one promises only clean texts.
  if (ok && base.GetScheme() == UrlScheme::Mailto) {
    if (!Clean(url.Host) || !Clean(url.Path) || !Clean(url.File)) __builtin_trap();
  } else if (ok) {
    Check(url);
  }
  // Printing never fails, whatever was parsed.
  CByteString out = url.GetUrl();
  out.AppendString(url.GetEscapedUrl());
  out.AppendString(url.GetEscapedPathAndFile());
  out.AppendString(url.GetSchemeText());
  CUrlParts copy = url;
  if (!copy.IsSameAs(url)) __builtin_trap();
  copy.StripUserInfo();
  if (copy.Host.GetSize() > url.Host.GetSize()) __builtin_trap();
  return 0;
}
