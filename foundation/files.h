// Files and disks. Paths may separate their parts with '\' or '/'; a path
// reaches the disk in its POSIX form, every '\' turned into '/'. Absolute
// paths are POSIX paths. Every failure is a result (FALSE, 0, an empty
// text); nothing is shown and nothing is thrown but std::bad_alloc.
// A null path counts as an empty one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/bytestring.h"
#include "platform/types.h"

// Either separator a path may use.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The path as the disk takes it: '\' becomes '/'.
std::string DiskPath(const char* path);

// The bytes the user may still write on the file system that holds the
// path (the share left for ordinary users, without blocks reserved for the
// administrator or beyond a quota). A folder that does not exist yet is
// measured at its nearest existing parent; 0 when nothing can be measured,
// so a free-space limit stops a run rather than letting it write blind.
std::uint64_t GetDiskFreeSpace64(const char* path);

// TRUE when the path names something that exists (a link counts by its target).
BOOL FileExists(const char* path);

// The length of a regular file that can be opened for reading, else 0. A
// length of 4 GiB or more does not fit the 32-bit result and gives
// 0xFFFFFFFF, never a wrapped smaller number.
DWORD GetFileLength(const char* path);

// Moves the file or folder (with its contents) to the user's trash. FALSE
// when the path does not exist or the move fails; the item is then untouched.
BOOL RecycleFile(const char* path);

// Deletes the file, or the folder with everything in it, for good. A link
// is removed itself, never what it points to. FALSE when the path does not
// exist or anything could not be deleted, and for the root folder "/".
BOOL DeleteFileNoUndo(const char* path);

// Creates every missing folder of the path; the part after the last
// separator is a file name and is not made (a path ending in a separator
// makes all its parts). With the replace flag, each part that has to be
// created has the characters that other systems forbid in names (: * ? " < > |)
// replaced by '-'; folders that already exist are taken as they are.
// TRUE when all the folders exist afterwards; FALSE with errno saying why.
BOOL CreateDirectoryPath(const char* path, BOOL replace);

// The text after the last separator ('\' or '/'), or the whole text; points
// into the argument.
const char* GetFileNamePart(const char* path);

// The path through its last separator, or the whole text when it has none.
CByteString GetDirectoryPart(const char* path);

// The absolute path, with '/' separators and "." and ".." parts resolved by
// their names (links are not followed); a trailing separator stays. A path
// that begins with an ASCII letter and ':' is returned as it stands; an
// empty path gives an empty text.
CByteString GetFullPath(const char* path);

// A new empty file in the folder, named by the prefix, six random
// characters and ".tmp"; its path, or an empty text when it cannot be made.
CByteString MakeTempFileName(const char* prefix, const char* folder);

// Appends to the list (NUL-terminated names back to back) the entries of the
// pattern's folder whose names match its last part: '*' any run, '?' any one
// character, letters without regard to case, and a pattern ending in ".*"
// also matching names without that extension ("*.*" matches every name).
// Files are added always, folders only with the folders flag and when their
// names do not begin with '.'. Each name is added as the folder text of the
// pattern (with its separator) followed by the entry's name. With the
// recurse flag the subfolders whose names do not begin with '.' are then
// searched with the same file pattern (links to folders are not followed).
// Names come in byte order within each folder. Returns how many were added.
int ListFiles(CByteString& list, const char* pattern, BOOL recurse, BOOL folders);

// TRUE when the path, a trailing separator ignored, names an existing folder.
BOOL IsExistingDirectory(const char* path);

// The wildcard test ListFiles uses.
BOOL MatchFileName(const char* pattern, const char* name);
