// Character references in link values.
#pragma once

#include "foundation/bytestring.h"

// Decodes the named references of the ISO 8859-1 set that pages use in
// addresses ("&amp;", "&eacute;" ... and "&nbsp;" as a blank), in place, left
// to right: a decoded '&' is not decoded again. A name counts when a ';', a
// byte that is not a letter or digit, or the end of the text follows it.
void DecodeHtmlEntities(CByteString& text);

// Decodes "&#65;" and "&#x41;" references, in place, to the low 8 bits of
// their value. A reference to a NUL or another control byte is dropped
// (addresses are cleaned of control bytes), so it can never cut the address
// it is in; "&#" without digits is left as it stands.
void DecodeNumericEntities(CByteString& text);
