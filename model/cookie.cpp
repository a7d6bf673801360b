/*
 * Orders cookies by name and, only on a tie, by domain; folding touches ASCII letters alone, so
 * the locale has no influence.
 */
#include "model/cookie.h"

namespace {

int FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Three-way comparison of two texts, ASCII letters folded.
int CompareNoCase(const CByteString& a, const CByteString& b) {
  UINT n = a.GetSize() < b.GetSize() ? a.GetSize() : b.GetSize();
  for (UINT i = 0; i < n; ++i) {
    int d = FoldAscii(static_cast<unsigned char>(a[i])) - FoldAscii(static_cast<unsigned char>(b[i]));
    if (d) return d;
  }
  // When the common part is equal, the shorter text comes first: "a" before "ab".
  return a.GetSize() < b.GetSize() ? -1 : a.GetSize() > b.GetSize() ? 1 : 0;
}

}  // namespace

int CompareElements(const CCookie& a, const CCookie& b) {
  int d = CompareNoCase(a.Name, b.Name);
  return d ? d : CompareNoCase(a.Domain, b.Domain);
}
