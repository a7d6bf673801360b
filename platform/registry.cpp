/*
 * Keeps trees of named keys and typed values in text files and shares them between threads and
 * processes. FormatRegTree and ParseRegTree turn a tree into lines and back; the small append and
 * parse helpers come in pairs that must stay in step. A store caches the parsed tree: reads go
 * through Inspect, which reloads when the file's identity has changed, and changes go through
 * Modify, which reads the file again under a lock, edits that copy and replaces the file as a
 * whole. GetProgramStore hands out one store for each path.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/userdirs.h"

namespace {

// Folds A to Z only, whatever the locale, so the bytes of UTF-8 names beyond ASCII compare
// exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Runs parallel to kRoots: the same index must name the same root in both, and the order is the
// order of the roots in the file.
const char* const kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};

const char kHexDigits[] = "0123456789abcdef";

constexpr std::size_t kMaxKeyDepth = 512;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendHexByte(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// Takes an unsigned byte so that UTF-8 bytes from 0x80 up do not turn negative and pass as control
// bytes. Line breaks count as control, which keeps each name or text on one line.
bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7f; }

// Names and texts in double quotes: \\ \" and \xHH for control bytes; every
// other byte (UTF-8 included) stands for itself, so the file stays readable.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (IsControl(b)) {
      out += "\\x";
      AppendHexByte(out, b);
    } else {
      out += c;
    }
  }
  out += '"';
}

// Reads a quoted text at line[pos] (the opening quote); pos ends after the
// closing quote.
bool ParseQuoted(std::string_view line, std::size_t& pos, std::string& text) {
  if (pos >= line.size() || line[pos] != '"') return false;
  text.clear();
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++pos >= line.size()) return false;
    c = line[pos];
    if (c == '\\' || c == '"') {
      text += c;
    } else if (c == 'x' && pos + 2 < line.size() && HexValue(line[pos + 1]) >= 0 &&
               HexValue(line[pos + 2]) >= 0) {
      text += static_cast<char>(HexValue(line[pos + 1]) * 16 + HexValue(line[pos + 2]));
      pos += 2;
    } else {
      return false;
    }
  }
  // The line ended without a closing quote; text holds what was read so far, and the caller must
  // not use it.
  return false;
}

// Key names in a [header]: '\' separates them, so a '\' inside a name, '%'
// and control bytes are written as %XX.
void AppendKeyName(std::string& out, std::string_view name) {
  // A key named a\b is written as a%5cb. The '%' is escaped too, or a name that really contains
  // "%5c" would be read back as a '\'.
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (c == '%' || c == '\\' || IsControl(b)) {
      out += '%';
      AppendHexByte(out, b);
    } else {
      out += c;
    }
  }
}

bool ParseKeyName(std::string_view text, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    name += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  // An empty name is refused, so a doubled or trailing '\' in a header makes the whole header bad.
  return !name.empty();
}

void AppendValue(std::string& out, const CRegValue& value) {
  switch (value.Type) {
    case REG_DWORD: {
      char digits[16];
      // Padded to eight digits: 255 becomes dword:000000ff.
      std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value.Number));
      out += "dword:";
      out += digits;
      break;
    }
    case REG_SZ:
      AppendQuoted(out, value.Bytes);
      break;
    default:
      // REG_BINARY and anything else written as bytes.
      out += "hex:";
      for (std::size_t i = 0; i < value.Bytes.size(); ++i) {
        if (i != 0) out += ',';
        AppendHexByte(out, static_cast<unsigned char>(value.Bytes[i]));
      }
      break;
  }
}

bool ParseValue(std::string_view text, CRegValue& value) {
  if (!text.empty() && text[0] == '"') {
    std::size_t pos = 0;
    value.Type = REG_SZ;
    value.Number = 0;
    // The closing quote must be the last character; anything after it makes the line bad.
    return ParseQuoted(text, pos, value.Bytes) && pos == text.size();
  }
  if (text.substr(0, 6) == "dword:") {
    std::string_view digits = text.substr(6);
    // Eight hex digits fill 32 bits; a ninth would push the top digit out of the number unnoticed.
    if (digits.empty() || digits.size() > 8) return false;
    DWORD number = 0;
    for (char c : digits) {
      if (HexValue(c) < 0) return false;
      number = number * 16 + static_cast<DWORD>(HexValue(c));
    }
    value = CRegValue::Dword(number);
    return true;
  }
  if (text.substr(0, 4) == "hex:") {
    std::string_view list = text.substr(4);
    value = CRegValue::Binary({});
    if (list.empty()) return true;
    // Pairs of hex digits separated by single commas.
    if ((list.size() + 1) % 3 != 0) return false;
    // The length check above ensures that list[i + 1] exists: "0a,ff" has 5 characters, and 5 + 1
    // divides by 3, giving two bytes. The last pair has no comma after it, hence the bound in the
    // comma test.
    for (std::size_t i = 0; i < list.size(); i += 3) {
      if (HexValue(list[i]) < 0 || HexValue(list[i + 1]) < 0) return false;
      if (i + 2 < list.size() && list[i + 2] != ',') return false;
      value.Bytes += static_cast<char>(HexValue(list[i]) * 16 + HexValue(list[i + 1]));
    }
    return true;
  }
  return false;
}

void AppendKey(std::string& out, const CRegKey& key, const std::string& header) {
  // A key gets a header if it has values, or if it is an empty leaf below a root, which would
  // otherwise vanish. A key with only subkeys needs none, since reading a deeper header creates
  // its parents. A root's header has no '\', so an empty root writes nothing.
  if (!key.Values.empty() || (key.SubKeys.empty() && header.find('\\') != std::string::npos)) {
    out += '\n';
    out += '[';
    out += header;
    out += "]\n";
    for (const auto& [name, value] : key.Values) {
      AppendQuoted(out, name);
      out += '=';
      AppendValue(out, value);
      out += '\n';
    }
  }
  for (const auto& [name, sub] : key.SubKeys) {
    std::string subHeader = header + '\\';
    AppendKeyName(subHeader, name);
    AppendKey(out, *sub, subHeader);
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Parses "[ROOT\a\b]" into the key it names, created in the tree.
CRegKey* ParseHeader(std::string_view line, CRegTree& tree) {
  // The caller has checked that the line starts with '[' and ends with ']', so a ']' inside a key
  // name needs no escape.
  std::string_view inner = line.substr(1, line.size() - 2);
  std::size_t slash = inner.find('\\');
  std::string_view rootName = inner.substr(0, slash);
  const HKEY* root = nullptr;
  for (std::size_t i = 0; i < 3; ++i)
    if (rootName == kRootNames[i]) root = &kRoots[i];
  if (root == nullptr) return nullptr;
  std::vector<std::string> path;
  // slash stands on the separator before the next name and becomes npos after the last one.
  // [HKEY_CURRENT_USER\Software\X] yields the path Software, X; a bare root yields an empty path,
  // the root itself.
  while (slash != std::string_view::npos) {
    // Deeper keys than any system allows are refused: walking them would
    // take the stack.
    if (path.size() >= kMaxKeyDepth) return nullptr;
    std::size_t next = inner.find('\\', slash + 1);
    std::string name;
    if (!ParseKeyName(inner.substr(slash + 1, next == std::string_view::npos ? next : next - slash - 1),
                      name))
      return nullptr;
    path.push_back(std::move(name));
    slash = next;
  }
  // Reached only when the whole path was understood, so a bad header leaves no half-made keys in
  // the tree.
  return &tree.Root(*root).Create(path);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than asked, so the loop goes on with the rest; a signal before
    // the first byte just repeats the call.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& file) {
  std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

// Holds an exclusive lock on a lock file for as long as it lives.
class CFileLock {
 public:
  explicit CFileLock(const std::string& path) {
    // A flock belongs to the open file, not to the process, so a program started meanwhile would
    // hold it too if it inherited the descriptor; O_CLOEXEC prevents that.
    m_Fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd < 0) return;
    while (flock(m_Fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_Fd);
        m_Fd = -1;
        return;
      }
    }
  }
  ~CFileLock() {
    if (m_Fd >= 0) ::close(m_Fd);  // closing releases the lock
  }
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;
  bool Held() const { return m_Fd >= 0; }

 private:
  int m_Fd = -1;
};

}  // namespace

// Orders names without regard to ASCII case, and a prefix before the longer name. "Proxy" and
// "proxy" are equivalent, so in a map ordered this way they are one entry, which keeps the
// spelling it was first given.
bool CRegNameLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

// An empty path finds the key itself, which is how callers reach values directly under a root.
const CRegKey* CRegKey::Find(const std::vector<std::string>& path) const {
  const CRegKey* key = this;
  for (const std::string& name : path) {
    auto it = key->SubKeys.find(name);
    if (it == key->SubKeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

CRegKey* CRegKey::Find(const std::vector<std::string>& path) {
  return const_cast<CRegKey*>(static_cast<const CRegKey*>(this)->Find(path));
}

// Walks down like Find but makes the missing keys on the way; existing ones are left as they are.
CRegKey& CRegKey::Create(const std::vector<std::string>& path) {
  CRegKey* key = this;
  for (const std::string& name : path) {
    auto& slot = key->SubKeys[name];
    if (!slot) slot = std::make_unique<CRegKey>();
    key = slot.get();
  }
  return *key;
}

bool CRegKey::EraseTree(const std::vector<std::string>& path) {
  // A key is removed from its parent's map, and the start of the path has no parent here, so a
  // root cannot be erased.
  if (path.empty()) return false;
  std::vector<std::string> parentPath(path.begin(), path.end() - 1);
  CRegKey* parent = Find(parentPath);
  return parent != nullptr && parent->SubKeys.erase(path.back()) == 1;
}

CRegKey& CRegTree::Root(HKEY root) {
  switch (root) {
    case HKEY::LocalMachine:
      return LocalMachine;
    case HKEY::ClassesRoot:
      return ClassesRoot;
    case HKEY::CurrentUser:
      break;
  }
  return CurrentUser;
}

const CRegKey& CRegTree::Root(HKEY root) const { return const_cast<CRegTree*>(this)->Root(root); }

// Empty parts are dropped, so leading, trailing and doubled '\' do not matter: "\a\\b\" gives a,
// b, and "" gives an empty list. When the last part ends at path.size(), start moves one past it
// and the loop stops.
std::vector<std::string> SplitRegPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string FormatRegTree(const CRegTree& tree) {
  std::string out =
      "; netcrane settings. Each [key] line is followed by its values:\n"
      "; \"name\"=\"text\", \"name\"=dword:<8 hex digits>, \"name\"=hex:<bytes>; \"\" is the default "
      "value.\n";
  for (std::size_t i = 0; i < 3; ++i) AppendKey(out, tree.Root(kRoots[i]), kRootNames[i]);
  return out;
}

// A bad line does not stop the reading; it is skipped and counted, and the count later makes
// StoreFile keep a copy of the old file.
CRegTree ParseRegTree(std::string_view text, int* badLines) {
  CRegTree tree;
  int bad = 0;
  CRegKey* current = nullptr;
  // Tells values under a refused header from values before any header. A refused header with five
  // values counts once; five values ahead of the first header count five.
  bool inBadKey = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    // Comment lines are not kept in the tree and not counted as bad, so the next write drops those
    // added by hand.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']' && line.size() >= 2) {
      current = ParseHeader(line, tree);
      inBadKey = current == nullptr;
      if (inBadKey) ++bad;
      continue;
    }
    std::size_t pos = 0;
    std::string name;
    CRegValue value;
    if (current == nullptr || !ParseQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=' ||
        !ParseValue(line.substr(pos + 1), value)) {
      // The values of a key whose header was not understood count with it.
      if (!inBadKey) ++bad;
      continue;
    }
    // A name that comes twice under a key, even in different case, keeps its last value.
    current->Values[name] = std::move(value);
  }
  if (badLines != nullptr) *badLines = bad;
  return tree;
}

CSettingsStore::CSettingsStore(std::string file) : m_File(std::move(file)) {}

// True with an empty tree when the file does not exist, since a store starts without one. Other
// failures answer false, so that Modify does not replace a file it could not read.
bool CSettingsStore::LoadFile(CRegTree& tree, CIdentity& identity, int& badLines) const {
  badLines = 0;
  int fd = ::open(m_File.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    tree = CRegTree();
    identity = CIdentity();
    return errno == ENOENT;
  }
  struct stat st;
  std::string text;
  // The identity comes from the open descriptor, so it describes the file whose bytes are read
  // here even if another process renames a new one into place meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) return false;
  tree = ParseRegTree(text, &badLines);
  identity = IdentityOf(st);
  return true;
}

CSettingsStore::CIdentity CSettingsStore::StatIdentity(const std::string& file) {
  struct stat st;
  CIdentity identity;
  if (::stat(file.c_str(), &st) == 0) identity = IdentityOf(st);
  return identity;
}

CSettingsStore::CIdentity CSettingsStore::IdentityOf(const struct stat& st) {
  CIdentity identity;
  identity.Exists = true;
  identity.Device = st.st_dev;
  identity.Inode = st.st_ino;
  identity.Size = st.st_size;
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
  identity.MTimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return identity;
}

// Call with m_Mutex held. Costs one stat while the file stays the same, and a full read and parse
// when its identity differs.
void CSettingsStore::Refresh() {
  CIdentity now = StatIdentity(m_File);
  if (m_Loaded && now == m_Identity) return;
  CRegTree tree;
  CIdentity identity;
  int bad = 0;
  // An unreadable file reads as an empty store; the next change reports it.
  if (!LoadFile(tree, identity, bad)) {
    tree = CRegTree();
    // Remembering the identity seen by stat keeps later reads from trying the same unreadable file
    // again until it changes.
    identity = now;
  }
  m_Tree = std::move(tree);
  m_Identity = identity;
  m_Loaded = true;
}

bool CSettingsStore::StoreFile(const CRegTree& tree, bool keepBadCopy) {
  std::string dir = DirectoryOf(m_File);
  // The temporary file lies beside the target because rename replaces a file in one step only
  // within a file system. Readers thus see the old file or the new one, not a part.
  std::string temp = m_File + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  std::string text = FormatRegTree(tree);
  // The data must reach the disk before the rename, or a crash could leave the store's name on a
  // file without its contents.
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  // close comes first in the expression so that it also runs after an earlier failure.
  ok = (::close(fd) == 0) && ok;
  if (ok && keepBadCopy) {
    // Lines this store could not read are not lost: the file that held them
    // stays beside the new one.
    std::string bad = m_File + ".bad";
    ::unlink(bad.c_str());
    // A second link keeps the old file alive when the rename takes its first name away. link
    // refuses a name that exists, hence the unlink, which gives up the previous copy.
    ok = ::link(m_File.c_str(), bad.c_str()) == 0;
  }
  if (ok) ok = ::rename(temp.c_str(), m_File.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // Makes the rename itself last through a crash. Its result is not checked, because the new
    // file is already in place.
    fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

void CSettingsStore::Inspect(const std::function<void(const CRegTree&)>& look) {
  CLockGuard lock(m_Mutex);
  Refresh();
  // The tree is valid only during this call, under the mutex; what is needed later must be copied
  // out, as Read does.
  look(m_Tree);
}

bool CSettingsStore::Modify(const std::function<bool(CRegTree&)>& change) {
  CLockGuard lock(m_Mutex);
  if (!MakePrivateDirs(DirectoryOf(m_File))) return false;
  // The lock is on a file of its own because each write renames a new file over the store: a lock
  // on the store's file would stay with the replaced one.
  CFileLock fileLock(m_File + ".lock");
  if (!fileLock.Held()) return false;
  // Under the lock, always from the file: another process may have written
  // since the copy in memory was read.
  CRegTree tree;
  CIdentity identity;
  int bad = 0;
  if (!LoadFile(tree, identity, bad)) return false;
  // change edits a private copy, so when it answers false nothing is written. A false result can
  // therefore mean "nothing to do" as well as a failed write.
  bool ok = change(tree) && StoreFile(tree, bad > 0);
  // After a failure the cached tree is no longer relied on, and the next read loads the file
  // again.
  m_Loaded = false;
  if (ok) {
    m_Tree = std::move(tree);
    m_Loaded = true;
    // Taken while the file lock is still held, so it belongs to the file just written and the next
    // read need not parse it.
    m_Identity = StatIdentity(m_File);
  }
  return ok;
}

bool CSettingsStore::Read(HKEY root, std::string_view subkey, std::string_view name, CRegValue& value) {
  bool found = false;
  value = CRegValue();
  Inspect([&](const CRegTree& tree) {
    const CRegKey* key = tree.Root(root).Find(SplitRegPath(subkey));
    if (key == nullptr) return;
    auto it = key->Values.find(name);
    if (it == key->Values.end()) return;
    value = it->second;
    found = true;
  });
  return found;
}

bool CSettingsStore::KeyExists(HKEY root, std::string_view subkey) {
  bool found = false;
  Inspect([&](const CRegTree& tree) { found = tree.Root(root).Find(SplitRegPath(subkey)) != nullptr; });
  return found;
}

bool CSettingsStore::ListSubKeys(HKEY root, std::string_view subkey, std::vector<std::string>& names) {
  bool found = false;
  names.clear();
  Inspect([&](const CRegTree& tree) {
    const CRegKey* key = tree.Root(root).Find(SplitRegPath(subkey));
    if (key == nullptr) return;
    found = true;
    // Lists direct children only, in the map's order.
    for (const auto& entry : key->SubKeys) names.push_back(entry.first);
  });
  return found;
}

bool CSettingsStore::Write(HKEY root, std::string_view subkey, std::string_view name,
                           const CRegValue& value) {
  return Modify([&](CRegTree& tree) {
    CRegKey& key = tree.Root(root).Create(SplitRegPath(subkey));
    // An existing value is assigned in place and keeps the spelling of its name; a string is built
    // from the view only for a new one.
    auto it = key.Values.find(name);
    if (it != key.Values.end())
      it->second = value;
    else
      key.Values.emplace(std::string(name), value);
    return true;
  });
}

bool CSettingsStore::DeleteValue(HKEY root, std::string_view subkey, std::string_view name) {
  return Modify([&](CRegTree& tree) {
    CRegKey* key = tree.Root(root).Find(SplitRegPath(subkey));
    if (key == nullptr) return false;
    auto it = key->Values.find(name);
    if (it == key->Values.end()) return false;
    // The key stays even when this was its last value; only DeleteKeyTree removes keys.
    key->Values.erase(it);
    return true;
  });
}

bool CSettingsStore::DeleteKeyTree(HKEY root, std::string_view subkey) {
  return Modify([&](CRegTree& tree) { return tree.Root(root).EraseTree(SplitRegPath(subkey)); });
}

CSettingsStore& GetProgramStore(std::string_view fileName) {
  static std::mutex mutex;
  // Stores live until exit: callers keep references, and tests that switch
  // the user folders make only a handful.
  static std::map<std::string, std::unique_ptr<CSettingsStore>> stores;
  std::string file = GetProgramConfigDir() + "/" + std::string(fileName);
  std::lock_guard<std::mutex> lock(mutex);
  // Keyed by the full path, so other user folders get another store, while callers of the same
  // file share one cache and one mutex. The map holds pointers, so a returned reference stays
  // valid when more stores are added.
  auto& slot = stores[file];
  if (!slot) slot = std::make_unique<CSettingsStore>(file);
  return *slot;
}

CSettingsStore& GetUserSettingsStore() { return GetProgramStore("settings"); }
