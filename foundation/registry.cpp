/*
 * Reads and writes typed registry values through the store returned by GetUserSettingsStore, and
 * protected text through a separate pair of calls. Null subkey, name and text pointers become
 * empty strings on the way. Reads report no error: a failed read gives an empty string or the
 * caller's default, while writes and deletes return TRUE or FALSE.
 */
#include "foundation/registry.h"

#include <string>

#include "foundation/files.h"
#include "platform/protect.h"
#include "platform/shell.h"

namespace {

const char* Text(const char* text) { return text != nullptr ? text : ""; }

BOOL Write(HKEY root, const char* subkey, const char* name, const CRegValue& value) {
  return GetUserSettingsStore().Write(root, Text(subkey), Text(name), value) ? TRUE : FALSE;
}

// Passes the length explicitly, so a zero byte inside the value does not cut it short.
CByteString FromBytes(const std::string& bytes) {
  return CByteString(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

CByteString RegReadString(HKEY root, const char* subkey, const char* name) {
  CRegValue value;
  // A value of another type counts as absent, and the caller cannot tell either case from a stored
  // empty string.
  if (!GetUserSettingsStore().Read(root, Text(subkey), Text(name), value) || value.Type != REG_SZ)
    return CByteString();
  return FromBytes(value.Bytes);
}

DWORD RegReadDword(HKEY root, const char* subkey, const char* name, DWORD defaultValue) {
  CRegValue value;
  // Text such as "5" is not converted; it yields defaultValue.
  if (!GetUserSettingsStore().Read(root, Text(subkey), Text(name), value) || value.Type != REG_DWORD)
    return defaultValue;
  return value.Number;
}

BOOL RegWriteString(HKEY root, const char* subkey, const char* name, const char* text) {
  return Write(root, subkey, name, CRegValue::Text(Text(text)));
}

BOOL RegWriteDword(HKEY root, const char* subkey, const char* name, DWORD value) {
  return Write(root, subkey, name, CRegValue::Dword(value));
}

BOOL RegWriteBinary(HKEY root, const char* subkey, const char* name, const CByteString& bytes) {
  return Write(root, subkey, name, CRegValue::Binary(std::string_view(bytes.begin(), bytes.GetSize())));
}

BOOL RegDeleteKeyTree(HKEY root, const char* subkey) {
  return GetUserSettingsStore().DeleteKeyTree(root, Text(subkey)) ? TRUE : FALSE;
}

CByteString RegReadProtected(HKEY root, const char* subkey, const char* name) {
  std::string text;
  if (!RegReadProtectedText(root, Text(subkey), Text(name), text)) return CByteString();
  return FromBytes(text);
}

BOOL RegWriteProtected(HKEY root, const char* subkey, const char* name, const char* text) {
  return RegWriteProtectedText(root, Text(subkey), Text(name), Text(text)) ? TRUE : FALSE;
}

// The last dot decides: "a.tar.gz" looks up ".gz", dot included, while "name" and "name." give an
// empty result.
CByteString GetFileTypeOfExtension(const char* path) {
  const char* name = GetFileNamePart(path);
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; ++p)
    if (*p == '.') dot = p;
  if (dot == nullptr || dot[1] == '\0') return CByteString();
  CByteString type = RegReadString(HKEY_CLASSES_ROOT, dot, "");
  if (!type.IsEmpty()) return type;
  // Reached when the registry has no non-empty string for the extension.
  return CByteString(LookupMimeTypeOfExtension(dot).c_str());
}
