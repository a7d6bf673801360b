// The script patterns' quick looks against the plain way: every pattern
// tried at every offset of the same script text must record the same links
// at the same places with the same kinds.
#include <cstddef>
#include <cstdint>

#include "foundation/url.h"
#include "scanning/pagescanner.h"
#include "scanning/scanpatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The plain way costs every pattern at every offset: keep inputs small.
  if (size > 4096) return 0;
  InitScanPatterns();
  static const CUrlParts base("http://h/d/page.htm", g_DefaultUrl);
  const char* text = reinterpret_cast<const char*>(data);
  const DWORD length = static_cast<DWORD>(size);
  if (CPageScanner::FindScriptLinks(text, length, base, TRUE) !=
      CPageScanner::FindScriptLinks(text, length, base, FALSE))
    __builtin_trap();
  return 0;
}
