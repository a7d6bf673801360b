// Loads every stored form from the input (counts, raw records, class
// elements, counted texts) and runs the byte-string parsers over it. Nothing
// may crash, read out of bounds, or size memory beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "platform/archive.h"

namespace {

template <class F>
void WithArchive(const std::uint8_t* data, std::size_t size, F&& f) {
  CMemFile mem(data, size);
  CArchive ar(&mem, CArchive::load, 64);
  try {
    f(ar);
  } catch (const CException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WithArchive(data, size, [](CArchive& ar) {
    CVector<DWORD> d;
    if (d.Load(ar) && d.GetSize() * 4 + 4 > ar.GetBytesDone()) __builtin_trap();
    CVector<CIdPair> p;
    p.Load(ar);
    CVector<CByteString> s;
    s.Load(ar);
    CIndexedVector<DWORD> idx;
    idx.Load(ar);
    if (idx.GetIndexSize() != idx.GetSize()) __builtin_trap();
    for (UINT j = 1; j < idx.GetIndexSize(); ++j)
      if (*idx.IndexAt(j - 1) > *idx.IndexAt(j)) __builtin_trap();
    while (ar.GetRemaining()) ar.ReadCountedText();
  });

  CByteString text(data, static_cast<int>(size));
  text.GetField("location:", 0, CByteString::npos, TRUE);
  text.GetField("set-cookie:", static_cast<UINT>(size / 2));
  CByteString copy(text);
  copy.Unescape("%");
  copy = text;
  copy.EscapeChars("%", "'\"\n ");
  copy = text;
  copy.Replace("ab", "xab");
  copy.Remove("a");
  copy = text;
  copy.MakeTitleCase();
  copy = text;
  copy.GetTokenPtr(3, " ,");
  text.LooksLikeText(TRUE);
  copy = text;
  if (copy.ToWide(65001)) copy.WideToCodePage(0);
  copy = text;
  copy.WideToCodePage(1252);
  CByteString formatted;
  formatted.Format(text.c_str(), "a", "bb", nullptr, "dddd");
  return 0;
}
