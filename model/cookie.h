// One cookie of a project's cookie jar. The jar is a vector in the order in
// which cookies were first stored; two cookies are the same cookie when
// their names and then their domains are equal without regard to case. The
// jar's logic (parsing, storing, the Cookie header) lives with the engine.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "platform/types.h"

struct CCookie {
  CByteString Name;
  CByteString Domain;  // a host-name suffix, compared exactly as written
  CByteString Value;
  CByteString Path;    // a path prefix, compared exactly
  LONG Version = 0;    // 0 for an unversioned cookie
  CTimeStamp Expires;  // 0 when not given; kept, never consulted
  BYTE Secure = 0;
};

// By name, then domain, ignoring case.
int CompareElements(const CCookie& a, const CCookie& b);
