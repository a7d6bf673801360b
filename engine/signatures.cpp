/*
 * Recognises a body's format by comparing its leading bytes with fixed signatures. Each test
 * checks the length before it reads a byte, so empty or short data gives FALSE. GetSignatureType
 * runs the tests in turn and returns a string literal, which the caller must not free.
 */
#include "engine/signatures.h"

#include <cstring>

namespace {

const BYTE* Bytes(const CByteString& data) { return reinterpret_cast<const BYTE*>(data.PtrAt(0)); }

BOOL BeginsWith(const CByteString& data, const void* prefix, UINT n) {
  return data.GetSize() >= n && std::memcmp(data.PtrAt(0), prefix, n) == 0 ? TRUE : FALSE;
}

BOOL IsLetterOrDigit(BYTE c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

BOOL IsPngData(const CByteString& data) {
  static const BYTE kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return BeginsWith(data, kSignature, sizeof kSignature);
}

BOOL IsBmpData(const CByteString& data) {
  // The length test comes first because it keeps the reads up to b[9] below inside the data.
  if (data.GetSize() < 44 || !BeginsWith(data, "BM", 2)) return FALSE;
  const BYTE* b = Bytes(data);
  if (b[6] || b[7] || b[8] || b[9]) return FALSE;
  // Each byte is widened to DWORD before its shift, so a top byte of 0x80 or more stays unsigned.
  // Bytes 2C 00 00 00 give 44.
  DWORD length = DWORD{b[2]} | DWORD{b[3]} << 8 | DWORD{b[4]} << 16 | DWORD{b[5]} << 24;
  return length == data.GetSize() ? TRUE : FALSE;
}

BOOL IsGifData(const CByteString& data) {
  if (data.GetSize() <= 13 || !BeginsWith(data, "GIF", 3)) return FALSE;
  const BYTE* b = Bytes(data);
  return IsLetterOrDigit(b[3]) && IsLetterOrDigit(b[4]) && IsLetterOrDigit(b[5]) ? TRUE : FALSE;
}

BOOL IsJpegData(const CByteString& data) {
  static const BYTE kStart[] = {0xFF, 0xD8};
  return data.GetSize() > 4 && BeginsWith(data, kStart, 2) ? TRUE : FALSE;
}

BOOL IsPdfData(const CByteString& data) { return BeginsWith(data, "%PDF", 4); }

const char* GetSignatureType(const CByteString& data) {
  if (IsGifData(data)) return "image/gif";
  if (IsJpegData(data)) return "image/jpeg";
  if (IsPngData(data)) return "image/png";
  if (IsBmpData(data)) return "image/bmp";
  if (IsPdfData(data)) return "application/pdf";
  return nullptr;
}
