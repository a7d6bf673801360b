/*
 * Seals texts with AES-256-GCM under a key file in the program's configuration directory, and
 * keeps passwords by project and entry in a settings store. Sealed data is magic, nonce, cipher
 * text and tag, in that order. The context is authenticated but not stored, so opening needs the
 * same one that sealing had. Credential writers go from canonical path to context to ProtectData
 * before they touch the store; the reader fetches the sealed bytes first and opens them
 * afterwards. The key is loaded or made on first use, then cached together with its path under
 * g_KeyMutex.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/userdirs.h"

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr char kMagic[] = "NCP1";  // format version of sealed data
// Leaves out the terminating zero of kMagic.
constexpr std::size_t kMagicSize = 4;
// Far above any password; keeps every length within the cipher's int.
constexpr std::size_t kMaxPlain = std::size_t{1} << 30;

// Part of what the tag covers: after a change here, values already sealed no longer open.
const char kValueContext[] = "settings value";
const char kCredentialFile[] = "credentials";
const char kCredentialKey[] = "Credentials";

struct CKey {
  unsigned char Bytes[kKeySize];
};

// Guards both g_KeyPath and g_Key, which must change together.
std::mutex g_KeyMutex;
std::string g_KeyPath;  // the file g_Key came from
CKey g_Key;

// Sets missing only when open reports ENOENT, so the caller can tell an absent file from one that
// is unreadable, a symbolic link or not exactly kKeySize bytes long. After a failure key may be
// partly filled.
bool ReadKeyFile(const std::string& path, CKey& key, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeySize);
  std::size_t got = 0;
  // A read may be interrupted or return fewer bytes than asked; end of file before 32 bytes is a
  // failure.
  while (ok && got < kKeySize) {
    ssize_t n = ::read(fd, key.Bytes + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

// Makes a new key file. Two processes may race here: the key is written to
// a temporary file first and linked into place, so exactly one key wins and
// the loser reads the winner's.
bool CreateKeyFile(const std::string& path, CKey& key) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || !MakePrivateDirs(path.substr(0, slash))) return false;
  CKey fresh;
  if (RAND_bytes(fresh.Bytes, kKeySize) != 1) return false;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // The bytes are flushed before the link below gives them their final name, so that name does not
  // appear on a half-written key. A short write counts as failure.
  bool ok = fchmod(fd, 0600) == 0 && ::write(fd, fresh.Bytes, kKeySize) == static_cast<ssize_t>(kKeySize) &&
            fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = ::close(fd) == 0 && ok;
  // Unlike rename, link fails with EEXIST when the name is taken; that is how a lost race shows.
  bool linked = ok && ::link(temp.c_str(), path.c_str()) == 0;
  bool lostRace = ok && !linked && errno == EEXIST;
  ::unlink(temp.c_str());
  if (linked) {
    key = fresh;
  } else if (lostRace) {
    bool missing = false;
    linked = ReadKeyFile(path, key, missing);
  }
  OPENSSL_cleanse(fresh.Bytes, kKeySize);
  return linked;
}

// Gives the caller its own copy of the key, which ProtectData and UnprotectData wipe after use.
// The lock is held across reading and creating, so threads of one process do not race to make the
// file.
bool GetKey(CKey& key) {
  std::string path = GetProgramConfigDir() + "/protect.key";
  std::lock_guard<std::mutex> lock(g_KeyMutex);
  // Before the first load g_KeyPath is empty and cannot match, as path always ends in
  // "/protect.key". A changed configuration directory also misses and loads its own key.
  if (g_KeyPath == path) {
    key = g_Key;
    return true;
  }
  bool missing = false;
  // A key file that exists but cannot be read is never replaced: that would
  // lose every password sealed under it.
  if (!ReadKeyFile(path, key, missing) && !(missing && CreateKeyFile(path, key))) return false;
  g_Key = key;
  g_KeyPath = path;
  return true;
}

struct CCipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CCipherContext = std::unique_ptr<EVP_CIPHER_CTX, CCipherContextFree>;

// The magic is authenticated along with the context: "settings value" becomes "NCP1settings
// value".
std::string AdditionalData(std::string_view context) {
  std::string aad(kMagic, kMagicSize);
  aad.append(context);
  return aad;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs the GCM cipher once over input; for opening, tag is the tag to check.
bool RunGcm(bool seal, const CKey& key, const unsigned char* nonce, std::string_view context,
            std::string_view input, std::vector<unsigned char>& output, unsigned char* tag) {
  CCipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const EVP_CIPHER* cipher = EVP_aes_256_gcm();
  // No nonce length is set, so GCM's default of 12 bytes applies; kNonceSize has to agree with it.
  int ok = seal ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.Bytes, nonce)
                : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.Bytes, nonce);
  if (ok != 1) return false;
  std::string aad = AdditionalData(context);
  int len = 0;
  auto update = seal ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A null output pointer marks these bytes as additional data: covered by the tag, but not
  // encrypted. They must go in before the text.
  if (update(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) != 1) return false;
  // Room for a tag's length more than needed, so output.data() is usable even for empty input; the
  // final resize cuts it back. A text of 5 bytes gets 21, then ends at 5.
  output.assign(input.size() + kTagSize, 0);
  int total = 0;
  if (!input.empty()) {
    if (update(ctx.get(), output.data(), &len, Bytes(input), static_cast<int>(input.size())) != 1)
      return false;
    total = len;
  }
  // The expected tag must be set before the final call, which does the comparison. Until that
  // succeeds, the decrypted bytes in output are unverified.
  if (!seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) return false;
  ok = seal ? EVP_EncryptFinal_ex(ctx.get(), output.data() + total, &len)
            : EVP_DecryptFinal_ex(ctx.get(), output.data() + total, &len);
  if (ok != 1) return false;
  total += len;
  // The tag exists only once the final call has finished the encryption.
  if (seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) return false;
  output.resize(static_cast<std::size_t>(total));
  return true;
}

// clear alone would leave the bytes in the vector's memory; OPENSSL_cleanse is a write the
// compiler does not drop.
void Wipe(std::vector<unsigned char>& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

std::string EntryName(LONG entry) { return std::to_string(entry); }

// Ties a sealed password to its place: "/p/a" with entry 3 gives "/p/a\n3", so the bytes do not
// open under another project or entry. The number holds no newline, so the last one always marks
// the split.
std::string CredentialContext(const std::string& canonical, LONG entry) {
  return canonical + '\n' + EntryName(entry);
}

std::vector<std::string> CredentialKeyPath(const std::string& canonical) {
  // The whole path is one key name, so its '/' never splits it.
  return {kCredentialKey, canonical};
}

CSettingsStore& CredentialStore() { return GetProgramStore(kCredentialFile); }

}  // namespace

bool ProtectData(std::string_view plain, std::string& sealed, std::string_view context) {
  sealed.clear();
  if (plain.size() > kMaxPlain || context.size() > kMaxPlain) return false;
  CKey key;
  if (!GetKey(key)) return false;
  unsigned char nonce[kNonceSize];
  unsigned char tag[kTagSize];
  std::vector<unsigned char> body;
  // Each call draws a new random nonce, since GCM must not use one twice under the same key.
  // Sealing the same text again therefore gives different bytes.
  bool ok = RAND_bytes(nonce, kNonceSize) == 1 && RunGcm(true, key, nonce, context, plain, body, tag);
  OPENSSL_cleanse(key.Bytes, kKeySize);
  if (!ok) return false;
  sealed.reserve(kMagicSize + kNonceSize + body.size() + kTagSize);
  sealed.append(kMagic, kMagicSize);
  sealed.append(reinterpret_cast<const char*>(nonce), kNonceSize);
  sealed.append(body.begin(), body.end());
  sealed.append(reinterpret_cast<const char*>(tag), kTagSize);
  return true;
}

bool UnprotectData(std::string_view sealed, std::string& plain, std::string_view context) {
  plain.clear();
  // The shortest valid input is 4 + 12 + 16 = 32 bytes, an empty text. Checking this first keeps
  // the subtractions below from wrapping.
  if (sealed.size() < kMagicSize + kNonceSize + kTagSize ||
      sealed.size() > kMaxPlain + kMagicSize + kNonceSize + kTagSize || context.size() > kMaxPlain ||
      sealed.substr(0, kMagicSize) != std::string_view(kMagic, kMagicSize))
    return false;
  CKey key;
  if (!GetKey(key)) return false;
  unsigned char nonce[kNonceSize];
  unsigned char tag[kTagSize];
  std::memcpy(nonce, sealed.data() + kMagicSize, kNonceSize);
  std::memcpy(tag, sealed.data() + sealed.size() - kTagSize, kTagSize);
  std::string_view body =
      sealed.substr(kMagicSize + kNonceSize, sealed.size() - kMagicSize - kNonceSize - kTagSize);
  std::vector<unsigned char> out;
  bool ok = RunGcm(false, key, nonce, context, body, out, tag);
  OPENSSL_cleanse(key.Bytes, kKeySize);
  // plain is filled only after the tag has matched; otherwise it stays empty.
  if (ok) plain.assign(out.begin(), out.end());
  Wipe(out);
  return ok;
}

bool RegWriteProtectedText(HKEY root, std::string_view subkey, std::string_view name, std::string_view text) {
  std::string sealed;
  if (!ProtectData(text, sealed, kValueContext)) return false;
  return GetUserSettingsStore().Write(root, subkey, name, CRegValue::Binary(sealed));
}

bool RegReadProtectedText(HKEY root, std::string_view subkey, std::string_view name, std::string& text) {
  text.clear();
  CRegValue value;
  if (!GetUserSettingsStore().Read(root, subkey, name, value)) return false;
  if (value.Type == REG_SZ) {
    // Left in the clear by an older version.
    text = value.Bytes;
    OPENSSL_cleanse(value.Bytes.data(), value.Bytes.size());
    return true;
  }
  return value.Type == REG_BINARY && UnprotectData(value.Bytes, text, kValueContext);
}

// Brings different spellings of one path to one string, which serves as both store key and sealing
// context. With /home as the current directory and no links on the way, "a\b\..\c" becomes
// "/home/a/c".
std::string CanonicalProjectPath(std::string_view projectPath) {
  if (projectPath.empty()) return {};
  std::string posix(projectPath);
  for (char& c : posix)
    if (c == '\\') c = '/';
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(posix), error);
  if (error) return {};
  // Also works when the last parts do not exist yet. If the file system refuses, the path is
  // tidied as text only, without resolving links.
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) canonical = absolute.lexically_normal();
  return canonical.string();
}

bool CredentialWrite(std::string_view projectPath, LONG entry, std::string_view password) {
  std::string canonical = CanonicalProjectPath(projectPath);
  if (canonical.empty()) return false;
  // An empty password is kept as no value at all, so reading it back returns false.
  if (password.empty()) {
    CredentialDelete(projectPath, entry);
    return true;
  }
  std::string sealed;
  if (!ProtectData(password, sealed, CredentialContext(canonical, entry))) return false;
  return CredentialStore().Modify([&](CRegTree& tree) {
    tree.CurrentUser.Create(CredentialKeyPath(canonical)).Values[EntryName(entry)] =
        CRegValue::Binary(sealed);
    return true;
  });
}

bool CredentialRead(std::string_view projectPath, LONG entry, std::string& password) {
  password.clear();
  std::string canonical = CanonicalProjectPath(projectPath);
  if (canonical.empty()) return false;
  std::string sealed;
  // Only the sealed bytes are copied out here; loading the key and decrypting wait until Inspect
  // has returned.
  CredentialStore().Inspect([&](const CRegTree& tree) {
    const CRegKey* key = tree.CurrentUser.Find(CredentialKeyPath(canonical));
    if (key == nullptr) return;
    auto it = key->Values.find(EntryName(entry));
    if (it != key->Values.end() && it->second.Type == REG_BINARY) sealed = it->second.Bytes;
  });
  return !sealed.empty() && UnprotectData(sealed, password, CredentialContext(canonical, entry));
}

bool CredentialDelete(std::string_view projectPath, LONG entry) {
  std::string canonical = CanonicalProjectPath(projectPath);
  if (canonical.empty()) return false;
  return CredentialStore().Modify([&](CRegTree& tree) {
    std::vector<std::string> path = CredentialKeyPath(canonical);
    CRegKey* key = tree.CurrentUser.Find(path);
    if (key == nullptr || key->Values.erase(EntryName(entry)) == 0) return false;
    // The last entry takes the project's key with it, so no empty key stays behind.
    if (key->Values.empty()) tree.CurrentUser.EraseTree(path);
    return true;
  });
}

bool CredentialReplaceProject(std::string_view projectPath, const std::map<LONG, std::string>& passwords) {
  std::string canonical = CanonicalProjectPath(projectPath);
  if (canonical.empty()) return false;
  std::map<std::string, std::string> sealedByName;
  // Everything is sealed before the store is touched, so one failure leaves the stored passwords
  // as they were. Empty passwords are skipped and so end up removed.
  for (const auto& [entry, password] : passwords) {
    if (password.empty()) continue;
    std::string sealed;
    if (!ProtectData(password, sealed, CredentialContext(canonical, entry))) return false;
    sealedByName[EntryName(entry)] = std::move(sealed);
  }
  bool nothingToChange = false;
  bool changed = CredentialStore().Modify([&](CRegTree& tree) {
    std::vector<std::string> path = CredentialKeyPath(canonical);
    // Erasing the whole key first drops entries that are not in the new map.
    bool existed = tree.CurrentUser.EraseTree(path);
    if (sealedByName.empty()) {
      nothingToChange = !existed;
      return existed;
    }
    CRegKey& key = tree.CurrentUser.Create(path);
    for (const auto& [name, sealed] : sealedByName) key.Values[name] = CRegValue::Binary(sealed);
    return true;
  });
  // Clearing a project that had nothing stored is a success too, though the callback returned
  // false.
  return changed || nothingToChange;
}
