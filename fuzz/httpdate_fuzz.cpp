// Parses the input as a date header value, as the byte string member and as
// a NUL-terminated text; both must agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CTimeStamp direct = ParseHttpDate(text.c_str());
  CByteString value(text.c_str());
  if (value.ParseHttpDate().GetTime() != direct.GetTime()) __builtin_trap();
  return 0;
}
