/*
 * Sorts out older project data: a path's extension picks the record layout, and a fixed table
 * turns an old record type into a link kind.
 */
#include "model/oldlayouts.h"

#include <cstring>

#include "foundation/bytestring.h"
#include "foundation/files.h"

BYTE OldLinkKind(BYTE oldType) {
  static constexpr BYTE kKinds[12] = {1, 2, 3, 4, 5, 0, 6, 0, 7, 8, 11, 0};
  return oldType < 12 ? kKinds[oldType] : 0;
}

RecordLayout RecordLayoutOfPath(const char* path) {
  const char* name = GetFileNamePart(path ? path : "");
  // Only the last extension counts: "a.ncp.bak" is Current.
  const char* dot = std::strrchr(name, '.');
  if (!dot) return RecordLayout::Current;
  CByteString extension = LowerCopy(dot + 1);
  if (extension.Equals("ncp")) return RecordLayout::Layout1;
  if (extension.Equals("ncu")) return RecordLayout::Layout2;
  return RecordLayout::Current;
}
