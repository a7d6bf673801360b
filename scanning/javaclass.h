// The classes a retrieved Java class refers to, found in its bytes: type
// descriptors ("Lcom/acme/Ticker;") anywhere in the file, and the texts of
// its constant pool that name classes of its own package.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "platform/types.h"
#include "scanning/foundlinkintake.h"

// What the scan needs of the class's URL entry.
struct CJavaClassEntry {
  CUrlParts Address;     // the class's own address, from its parts as stored
  CByteString FileName;  // its file name as stored (dots not turned into folders)
  LONG ParentPage = -1;  // the entry of the HTML page that holds the applet; -1: none
};

// The package prefix of a class file name: "com.acme.Applet.class" gives
// "com/acme/"; a name with one '.' or none gives "".
CByteString JavaPackagePrefix(const char* fileName);

// The names a class file refers to, in the order they are reported (a name
// may come twice). Nothing unless the bytes begin with the class magic.
CVector<CByteString> CollectJavaClassNames(const BYTE* data, UINT length, const char* fileName);

// Reports each name as a Java-class link of the parent page, resolved
// against the class's own address. Nothing when the class has no parent
// page. Linear in the length, whatever the bytes.
void ScanJavaClass(const BYTE* data, UINT length, const CJavaClassEntry& entry, CFoundLinkIntake& intake);
