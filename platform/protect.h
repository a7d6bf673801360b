// Per-user data protection. Protected bytes are sealed with AES-256-GCM
// under a random 256-bit key of the user's own, kept in a file of mode 0600
// that the first use creates (GetProgramConfigDir() + "/protect.key").
// Sealed data that was changed, cut short or sealed under another key or
// context fails to open; nothing is ever returned half-checked.
//
// On top of it: the protected form of settings values (the proxy and dial-up
// passwords) and the credential store that keeps the passwords of starting
// addresses out of project files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/types.h"

// Seals the bytes. The context is bound to the result: Unprotect must be
// given the same context. False when no key can be had or the cipher fails.
bool ProtectData(std::string_view plain, std::string& sealed, std::string_view context = {});
// Opens sealed bytes; false (and plain emptied) for anything not sealed by
// ProtectData under this user's key and this context.
bool UnprotectData(std::string_view sealed, std::string& plain, std::string_view context = {});

// A protected settings value, stored as bytes (REG_BINARY) in the user's
// settings store. Reading also accepts a plain text (REG_SZ) that an older
// version left under the name: it is the value, and the next write replaces
// it by the protected form. A missing value, or one that does not open,
// reads as false with an empty text.
bool RegWriteProtectedText(HKEY root, std::string_view subkey, std::string_view name, std::string_view text);
bool RegReadProtectedText(HKEY root, std::string_view subkey, std::string_view name, std::string& text);

// The credential store: passwords keyed by a project file's canonical path
// (absolute, '\' read as '/', symbolic links and dot parts resolved as far as
// the path exists) and an entry number. The file holds only sealed
// passwords, each bound to its own path and entry.
std::string CanonicalProjectPath(std::string_view projectPath);
// An empty password removes the entry.
bool CredentialWrite(std::string_view projectPath, LONG entry, std::string_view password);
// False, and password empty, when there is none or it does not open.
bool CredentialRead(std::string_view projectPath, LONG entry, std::string& password);
// False when there was no such entry.
bool CredentialDelete(std::string_view projectPath, LONG entry);
// Replaces every password of the project by these in one change of the
// store: entries not in the map, and those with empty passwords, go away.
bool CredentialReplaceProject(std::string_view projectPath, const std::map<LONG, std::string>& passwords);
