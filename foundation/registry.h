// Settings values in the user's settings store (platform/registry.h): root,
// key path ('\' between parts) and value name; "" names a key's default
// value. Every failure is a result: an empty text, the caller's default,
// FALSE. A null text counts as an empty one.
#pragma once

#include "foundation/bytestring.h"
#include "platform/registry.h"
#include "platform/types.h"

// The text of a REG_SZ value; empty when the key or value is missing or the
// value holds another type.
CByteString RegReadString(HKEY root, const char* subkey, const char* name);
// The number of a REG_DWORD value; the default when the key or value is
// missing or the value holds another type.
DWORD RegReadDword(HKEY root, const char* subkey, const char* name, DWORD defaultValue);
// These create the key and its parents when missing; TRUE when stored.
BOOL RegWriteString(HKEY root, const char* subkey, const char* name, const char* text);
BOOL RegWriteDword(HKEY root, const char* subkey, const char* name, DWORD value);
BOOL RegWriteBinary(HKEY root, const char* subkey, const char* name, const CByteString& bytes);
// Deletes the key with all its subkeys and values; FALSE when it is missing
// (or names a root).
BOOL RegDeleteKeyTree(HKEY root, const char* subkey);

// A password or other secret kept in protected form (platform/protect.h). A
// plain text left under the name by an older version reads as the value;
// the next write stores it protected. Empty when missing or unreadable.
CByteString RegReadProtected(HKEY root, const char* subkey, const char* name);
BOOL RegWriteProtected(HKEY root, const char* subkey, const char* name, const char* text);

// The name of the file type of the path's extension (from the last '.' of
// its last part, the '.' included): the default value of the extension's
// key under HKEY_CLASSES_ROOT when the program registered one there (as for
// its own project files), else the MIME type the shared MIME database gives
// the extension ("text/html" for ".htm"), which is what the desktop finds
// the applications of a file by. Empty when the path has no extension or
// neither knows it.
CByteString GetFileTypeOfExtension(const char* path);
