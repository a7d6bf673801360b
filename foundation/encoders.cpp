/*
 * Packs three bytes at a time into four 6-bit indexes, writing to a separate buffer because the
 * input is read from `s` until the end.
 */
#include "foundation/encoders.h"

void Base64Encode(CByteString& s) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const UINT n = s.GetSize();
  if (n == 0) return;
  CByteString out(4 * ((n + 2) / 3) + 1);
  // Unsigned, or bytes from 0x80 up would sign-extend over the rest of `v`.
  const auto* in = reinterpret_cast<const unsigned char*>(s.PtrAt(0));
  UINT i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out.AppendChar(alphabet[v >> 18]);
    out.AppendChar(alphabet[(v >> 12) & 63]);
    out.AppendChar(alphabet[(v >> 6) & 63]);
    out.AppendChar(alphabet[v & 63]);
  }
  if (n - i == 1) {
    // One byte fills two characters: 'f' (0x66) gives indexes 25 and 32, "Zg", then "==".
    const unsigned v = in[i] << 16;
    out.AppendChar(alphabet[v >> 18]);
    out.AppendChar(alphabet[(v >> 12) & 63]);
    out.AppendText("==");
  } else if (n - i == 2) {
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
    out.AppendChar(alphabet[v >> 18]);
    out.AppendChar(alphabet[(v >> 12) & 63]);
    out.AppendChar(alphabet[(v >> 6) & 63]);
    out.AppendChar('=');
  }
  s = out;
}
