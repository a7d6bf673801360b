// The settings store: typed values (text, 32-bit number, bytes) under keys
// and subkeys, below three roots that never mix (current user, local
// machine, classes). One text file per user that a person can read, mode
// 0600, replaced atomically. Every change takes a file lock, re-reads the
// file, applies itself and writes the result, so two processes writing at
// once lose nothing. Key and value names match without regard to ASCII case
// and keep the case they were first written with. Thread-safe.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/threadsafety.h"
#include "platform/types.h"

enum class HKEY { CurrentUser, LocalMachine, ClassesRoot };
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

struct CRegValue {
  DWORD Type = REG_NONE;
  std::string Bytes;  // REG_SZ: the text without a terminating NUL; REG_BINARY: the bytes
  DWORD Number = 0;   // REG_DWORD

  static CRegValue Text(std::string_view text) { return {REG_SZ, std::string(text), 0}; }
  static CRegValue Binary(std::string_view bytes) { return {REG_BINARY, std::string(bytes), 0}; }
  static CRegValue Dword(DWORD number) { return {REG_DWORD, {}, number}; }
  bool operator==(const CRegValue&) const = default;
};

struct CRegNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

class CRegKey {
 public:
  std::map<std::string, CRegValue, CRegNameLess> Values;  // "" is the key's default value
  std::map<std::string, std::unique_ptr<CRegKey>, CRegNameLess> SubKeys;

  const CRegKey* Find(const std::vector<std::string>& path) const;
  CRegKey* Find(const std::vector<std::string>& path);
  CRegKey& Create(const std::vector<std::string>& path);
  // Removes the subkey at the path with everything under it; false when missing.
  bool EraseTree(const std::vector<std::string>& path);
};

struct CRegTree {
  CRegKey CurrentUser, LocalMachine, ClassesRoot;
  CRegKey& Root(HKEY root);
  const CRegKey& Root(HKEY root) const;
};

// Splits a key path at '\'; empty parts (leading, trailing or doubled '\')
// are dropped, so "" and "\" name the root itself.
std::vector<std::string> SplitRegPath(std::string_view path);

// The file form. Parse counts the lines it could not understand; they are
// skipped, and the next write keeps a copy of the file they came from.
std::string FormatRegTree(const CRegTree& tree);
CRegTree ParseRegTree(std::string_view text, int* badLines = nullptr);

class CSettingsStore {
 public:
  // The store in this file; the lock is taken on the file's name + ".lock".
  explicit CSettingsStore(std::string file);
  CSettingsStore(const CSettingsStore&) = delete;
  CSettingsStore& operator=(const CSettingsStore&) = delete;

  const std::string& GetFile() const { return m_File; }

  // False when the key or value is missing (value is then left empty).
  bool Read(HKEY root, std::string_view subkey, std::string_view name, CRegValue& value);
  bool KeyExists(HKEY root, std::string_view subkey);
  // The names of the key's direct subkeys, in name order; false when the key is missing.
  bool ListSubKeys(HKEY root, std::string_view subkey, std::vector<std::string>& names);

  // Creates the key and its parents when missing.
  bool Write(HKEY root, std::string_view subkey, std::string_view name, const CRegValue& value);
  bool DeleteValue(HKEY root, std::string_view subkey, std::string_view name);
  // Deletes the key with its subkeys and values. The root itself is never
  // deleted (false), so an empty path cannot wipe a whole root.
  bool DeleteKeyTree(HKEY root, std::string_view subkey);

  // Several reads over one consistent copy of the file.
  void Inspect(const std::function<void(const CRegTree&)>& look) EXCLUDES(m_Mutex);
  // One locked read-change-write; the change returns false to write nothing
  // (Modify then returns false too).
  bool Modify(const std::function<bool(CRegTree&)>& change) EXCLUDES(m_Mutex);

 private:
  struct CIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long MTimeNs = 0;
    bool operator==(const CIdentity&) const = default;
  };
  static CIdentity StatIdentity(const std::string& file);
  static CIdentity IdentityOf(const struct stat& st);
  void Refresh() REQUIRES(m_Mutex);
  bool LoadFile(CRegTree& tree, CIdentity& identity, int& badLines) const;
  bool StoreFile(const CRegTree& tree, bool keepBadCopy);

  const std::string m_File;
  CMutex m_Mutex;  // one change or look at a time within the process (the file lock covers processes)
  CRegTree m_Tree GUARDED_BY(m_Mutex);
  CIdentity m_Identity GUARDED_BY(m_Mutex);
  bool m_Loaded GUARDED_BY(m_Mutex) = false;
};

// The user's store: GetProgramConfigDir() + "/settings". It follows a change
// of the user folders (tests), so callers fetch it at each use.
CSettingsStore& GetUserSettingsStore();

// A store in the program's config folder under its own file name (the
// credential store uses one); same rules as above.
CSettingsStore& GetProgramStore(std::string_view fileName);
