// Text encoders.
#pragma once

#include "foundation/bytestring.h"

// Replaces the string's bytes by their base64 form (standard alphabet, '='
// padding, one unbroken line); an empty string stays empty.
void Base64Encode(CByteString& s);
