// Loads the input as a stored string pool. A pool that loads must answer
// every one of its texts with a number naming an equal text, store back the
// bytes it read (with a NUL completed at the end), and take new texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/stringpool.h"
#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CStringPool pool;
  CMemFile in(data, size);
  CArchive ar(&in, CArchive::load);
  BOOL ok = FALSE;
  try {
    ok = pool.Load(ar);
  } catch (const CException&) {
    return 0;  // a header cut short
  }
  if (!ok) {
    if (pool.GetSize() != 0 || pool.GetTextSize() != 0) __builtin_trap();
    return 0;
  }
  for (UINT i = 0; i < pool.GetSize(); ++i) {
    int n = pool.Find(pool.GetAt(i));
    if (n < 0 || static_cast<UINT>(n) > i ||
        std::strcmp(pool.GetAt(static_cast<UINT>(n)), pool.GetAt(i)) != 0)
      __builtin_trap();
  }
  CMemFile out;
  {
    CArchive store(&out, CArchive::store);
    pool.Store(store);
    store.Close();
  }
  std::vector<BYTE> bytes = out.Detach();
  std::uint32_t length = 0;
  std::memcpy(&length, data + 4, 4);
  const std::size_t textSize = pool.GetTextSize();
  if ((textSize != length && textSize != std::size_t{length} + 1) || bytes.size() != 8 + textSize ||
      std::memcmp(bytes.data(), data, 4) != 0 || std::memcmp(bytes.data() + 8, data + 8, length) != 0)
    __builtin_trap();
  const UINT count = pool.GetSize();
  int added = pool.Add(count ? pool.GetAt(count - 1) + 1 : "x");
  if (added < 0 ||
      std::strcmp(pool.GetAt(static_cast<UINT>(added)), count ? pool.GetAt(count - 1) + 1 : "x") != 0)
    __builtin_trap();
  return 0;
}
