// The scanner's table matcher against the engine it is made from: the same
// answer at every offset of the same text, for every pattern of the scanner
// and for patterns made of the input itself (up to its first NUL, both
// ways of treating case).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/regexp.h"
#include "scanning/fastpattern.h"
#include "scanning/scanpatterns.h"

namespace {

void Compare(const CRegExp& re, const char* text, std::size_t length) {
  const CFastPattern fast(re);
  for (std::size_t o = 0; o <= length; ++o)
    if (fast.MatchAt(text, length, o) != re.MatchAt(text, length, o)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  InitScanPatterns();
  const CScanPatterns& p = GetScanPatterns();
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  const unsigned pick = data[0];
  constexpr unsigned kScanner = CScanPatterns::ScriptPatternCount + CScanPatterns::StylePatternCount + 1;
  if (pick < kScanner) {
    if (pick < CScanPatterns::ScriptPatternCount)
      Compare(p.Script[pick].Pattern, text, length);
    else if (pick < kScanner - 1)
      Compare(p.Style[pick - CScanPatterns::ScriptPatternCount].Pattern, text, length);
    else
      Compare(p.Marked, text, length);
    return 0;
  }
  // A pattern of the input's own bytes, matched against what follows it.
  const void* nul = std::memchr(text, 0, length);
  if (nul == nullptr) return 0;
  const std::string pattern(text, static_cast<const char*>(nul));
  const char* rest = static_cast<const char*>(nul) + 1;
  const std::size_t restLength = length - pattern.size() - 1;
  for (BOOL noCase : {TRUE, FALSE}) {
    const CRegExp re(pattern.c_str(), noCase);
    Compare(re, rest, restLength);
  }
  return 0;
}
