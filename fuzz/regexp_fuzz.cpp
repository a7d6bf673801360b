// Compiles the first part of the input as a pattern (up to a NUL byte) and
// matches it against the rest, with both text forms, from several offsets.
// Short texts are also checked against the plain backtracking matcher.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/regexp.h"
#include "tests/support/regexp_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BOOL ignoreCase = (data[0] & 1) ? TRUE : FALSE;
  ++data;
  --size;
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t patternLength = nul ? static_cast<std::size_t>(nul - data) : size;
  const std::string pattern(reinterpret_cast<const char*>(data), patternLength);
  std::string text;
  if (nul != nullptr) text.assign(reinterpret_cast<const char*>(nul + 1), size - patternLength - 1);

  CRegExp re(pattern.c_str(), ignoreCase);
  const int status = re.GetStatus();
  if (status < CRegExp::Compiled || status > CRegExp::TooLong) __builtin_trap();
  if (status == CRegExp::Compiled && std::memchr(re.GetProgram(), 0, CRegExp::ProgramSize) == nullptr)
    __builtin_trap();

  // The bounded form over an unterminated copy must agree with the NUL form
  // over the text up to its first NUL.
  const std::string terminated = text.c_str();
  const std::size_t n = terminated.size();
  std::string unterminated = text;
  const std::size_t offsets[] = {0, 1, n / 2, n > 0 ? n - 1 : 0, n, n + 1};
  for (std::size_t from : offsets) {
    int length = 0;
    const int found = re.FindEx(terminated.c_str(), &length, static_cast<unsigned>(from));
    if (status != CRegExp::Compiled && found != -1) __builtin_trap();
    if (found != -1 && (found < static_cast<int>(from) || found + length > static_cast<int>(n) || length < 0))
      __builtin_trap();
    if (from <= n && re.Find(unterminated.data(), unterminated.size(), from) != found) __builtin_trap();
    if (from <= n) {
      const int last = re.MatchAt(terminated.c_str(), static_cast<unsigned>(from));
      if (last != re.MatchAt(unterminated.data(), unterminated.size(), from)) __builtin_trap();
      if (last != -1 && (last > static_cast<int>(n) || last + 1 < static_cast<int>(from))) __builtin_trap();
    }
    if (n <= 64 && status == CRegExp::Compiled) {
      regexp_reference::Budget budget;
      long refLength = 0;
      const long expected = regexp_reference::Find(re, terminated.c_str(), from, &refLength, budget);
      if (!budget.exhausted && (expected != found || (found >= 0 && refLength != length))) __builtin_trap();
      if (from <= n) {
        regexp_reference::Budget again;
        const long expectedLast = regexp_reference::MatchAt(re, terminated.c_str(), from, again);
        if (!again.exhausted && expectedLast != re.MatchAt(terminated.c_str(), static_cast<unsigned>(from)))
          __builtin_trap();
      }
    }
  }
  return 0;
}
