// Local paths of retrieved files: how a text taken from an address becomes a
// path below the project folder, and the one check that every file
// operation of the program (saving, relinking, renaming, trimming,
// deleting) relies on before it touches the disk.
//
// Relative local paths use '\' between their parts (the form project files
// and their name checksums depend on); the file layer turns '\' into '/'.
#pragma once

#include <array>
#include <cstddef>

#include "foundation/bytestring.h"
#include "platform/types.h"

// The bytes a saved name cannot hold, by value: NUL, every control byte
// (below 0x20, and 0x7F) and those of `also`. For a table made once.
constexpr std::array<bool, 256> MappedByteTable(const char* also) {
  std::array<bool, 256> mapped{};
  for (std::size_t c = 0; c < 0x20; ++c) mapped[c] = true;
  mapped[0x7F] = true;
  for (const char* c = also; *c; ++c) mapped[static_cast<unsigned char>(*c)] = true;
  return mapped;
}

// Cleans a path made from address texts, in place, and returns it:
// - with `decode`, %XX escapes are decoded, once (a decoded '%' is never
//   read as the start of another escape);
// - '/' becomes '\'; every ':', '*', '?', '"', '<', '>' and '|', every NUL
//   and every control byte (below 0x20, and 0x7F) becomes '-';
// - empty parts are dropped (a run of separators becomes one, leading
//   separators go), and a part "." becomes "-" and ".." becomes "--", so no
//   part of the result can climb out of the folder it is joined to.
// A trailing separator (a folder) is kept.
CByteString& CleanPathText(CByteString& path, BOOL decode);

// TRUE when the path lies inside the folder (either separator; "." and ".."
// resolved by name, relative texts against the working folder). With
// `orFolder` the folder itself counts as inside. An empty folder or path is
// never inside.
BOOL IsInsideFolder(const char* path, const char* folder, BOOL orFolder = FALSE);

// TRUE when the path can name a file of the folder: inside it, not the
// folder itself and not a folder text (no trailing separator). File
// operations on an entry's local path ask this first.
[[nodiscard]] BOOL IsLocalFilePath(const char* path, const char* folder);

// Where a local-drive address is read on this system: drive c is the root
// of the file system ("c:/home/u/x.htm" is /home/u/x.htm) and every other
// drive letter d is the folder /mnt/d ("e:/x.htm" is /mnt/e/x.htm). The
// path and file are the address's texts as they stand. Empty for a drive
// number that names no letter.
CByteString GetLocalDrivePath(WORD drive, const char* path, const char* file);
