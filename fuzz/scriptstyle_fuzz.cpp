// Scans arbitrary bytes as a script file and as a style sheet, rewriting
// every link it finds and relinking the result from its markers: no crash,
// no hang, bounded growth.
#include <cstddef>
#include <cstdint>

#include "fuzz/scanfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  scanfuzz::g_Style = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  scanfuzz::ScanTwice(text, size - 1, "http://h/js/a.js", "", TRUE);
  scanfuzz::ScanTwice(text, size - 1, "http://h/css/s.css", "", TRUE);
  return 0;
}
