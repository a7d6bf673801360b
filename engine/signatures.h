// What a body's first bytes say its content is, for bodies whose content
// type was missing or wrong.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

// The 8 bytes of the PNG signature.
BOOL IsPngData(const CByteString& data);
// "BM", at least 44 bytes, bytes 6..9 zero and the 32-bit little-endian
// number at offset 2 equal to the length.
BOOL IsBmpData(const CByteString& data);
// More than 13 bytes beginning "GIF" and three letters or digits.
BOOL IsGifData(const CByteString& data);
// More than 4 bytes beginning 0xFF 0xD8.
BOOL IsJpegData(const CByteString& data);
// Beginning "%PDF".
BOOL IsPdfData(const CByteString& data);

// The content type the signature names, tested GIF, JPEG, PNG, BMP, PDF in
// that order; null when none matches.
const char* GetSignatureType(const CByteString& data);
