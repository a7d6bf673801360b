// Reads arbitrary bytes as a Java class file (the first bytes, up to a NUL,
// name the file): every name reported is a class file name without control
// bytes, and there are no more of them than the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scanning/javaclass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size < 64 ? size : 64));
  if (nul == nullptr) return 0;
  const std::string fileName(reinterpret_cast<const char*>(data), static_cast<std::size_t>(nul - data));
  const std::uint8_t* body = nul + 1;
  const std::size_t length = size - static_cast<std::size_t>(body - data);
  // The magic comes from the input too, so that most inputs are scanned.
  std::string bytes("\xCA\xFE\xBA\xBE", 4);
  bytes.append(reinterpret_cast<const char*>(body), length);
  const CVector<CByteString> names = CollectJavaClassNames(reinterpret_cast<const BYTE*>(bytes.data()),
                                                           static_cast<UINT>(bytes.size()), fileName.c_str());
  if (names.GetSize() > bytes.size() + 1) std::abort();
  for (const CByteString& name : names) {
    if (!name.EndsWith(".class")) std::abort();
    for (UINT i = 0; i < name.GetSize(); ++i) {
      const auto b = static_cast<unsigned char>(*name.PtrAt(i));
      if (b < 0x20 || b == 0x7F) std::abort();
    }
  }
  return 0;
}
