// Scans and rewrites arbitrary bytes as a page, a style sheet, a script or a
// playlist, answering every link with a replacement (local, remote or an
// AREA list), then relinks the result from its markers. The scanner must
// neither crash nor hang, and the text may grow only by what its links add.
#include <cstddef>
#include <cstdint>

#include "fuzz/scanfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  struct Mode {
    const char* base;
    const char* type;
  };
  static const Mode kModes[] = {
      {"http://h/d/page.htm", "text/html"},
      {"http://h/s.css", "text/css"},
      {"http://h/a.js", ""},
      {"http://h/l.m3u", ""},
      {"http://h/r.ram", ""},
      {"ftp://h/x/", "text/html"},
  };
  const BYTE control = data[0];
  const Mode& mode = kModes[(control & 7) % (sizeof kModes / sizeof kModes[0])];
  scanfuzz::g_Style = control >> 4;
  scanfuzz::ScanTwice(reinterpret_cast<const char*>(data + 1), size - 1, mode.base, mode.type,
                      (control & 8) ? FALSE : TRUE);
  return 0;
}
