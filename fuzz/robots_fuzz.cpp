// A robots.txt body into exclusions: the result is a list of '\n'-ended
// lines without control bytes, no longer than the part of the body read,
// and testing paths against it stays within it. Input: the body.
#include <cstddef>
#include <cstdint>

#include "engine/robots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2 * kRobotsBodyLimit) return 0;
  CByteString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  ParseRobotsTxt(text);
  if (text.GetSize() > kRobotsBodyLimit) __builtin_trap();
  if (!text.IsEmpty() && text[text.GetSize() - 1] != '\n') __builtin_trap();
  for (UINT i = 0; i < text.GetSize(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\n') __builtin_trap();
  }
  IsPathRobotsExcluded(&text, "/");
  IsPathRobotsExcluded(&text, "/private/index.html");
  return 0;
}
