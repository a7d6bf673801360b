#include "foundation/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/shell.h"

namespace fs = std::filesystem;

namespace {

const char* Text(const char* path) { return path != nullptr ? path : ""; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What the file system says of the path itself (a link is not followed).
bool ExistsNoFollow(const std::string& disk) {
  std::error_code error;
  return fs::symlink_status(disk, error).type() != fs::file_type::not_found && !error;
}

bool IsFolder(const std::string& disk) {
  struct stat st {};
  return ::stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// TRUE when the absolute POSIX path is already in the form AbsoluteDiskPath
// gives: no empty part and no "." or ".." part (a single trailing '/' is
// allowed).
bool IsNormalAbsolute(const std::string& disk) {
  if (disk.empty() || disk[0] != '/') return false;
  for (std::size_t i = 1, n = disk.size(); i <= n; ++i) {
    // Each part runs from i to the next '/' or the end.
    std::size_t end = disk.find('/', i);
    if (end == std::string::npos) end = n;
    const std::size_t length = end - i;
    if (length == 0) return end == n;  // "//" inside, or the trailing '/'
    if (disk[i] == '.' && (length == 1 || (length == 2 && disk[i + 1] == '.'))) return false;
    i = end;
  }
  return true;
}

// The process's current folder with its '/', read once: the program never
// changes it, and a read per relative path (several per saved link) cost a
// system call each. Empty when it cannot be read; it is then asked again.
const std::string& CurrentFolder() {
  static const std::string once = [] {
    std::error_code error;
    std::string folder = fs::current_path(error).string();
    return error || folder.empty() ? std::string() : folder + '/';
  }();
  return once;
}

// The absolute POSIX form, "." and ".." resolved by name (as
// std::filesystem's lexically_normal would, without its allocations per
// part); a trailing separator, "." or ".." leaves a trailing '/'. A path
// already in that form comes back as it is, without a second copy.
std::string AbsoluteDiskPath(const char* path) {
  std::string disk = DiskPath(path);
  if (disk.empty()) return {};
  if (IsNormalAbsolute(disk)) return disk;
  std::string full;
  if (disk[0] != '/') {
    full = CurrentFolder();
    if (full.empty()) {
      std::error_code error;
      full = fs::current_path(error).string();
      if (error || full.empty()) return {};
      full += '/';
    }
  }
  full += disk;
  std::string normal;
  normal.reserve(full.size() + 1);
  std::vector<std::size_t> kept;  // where each kept part's '/' lies in `normal`
  bool folderEnd = false;
  for (std::size_t i = 0, n = full.size(); i < n;) {
    while (i < n && full[i] == '/') ++i;
    if (i == n) {
      folderEnd = true;
      break;
    }
    std::size_t end = full.find('/', i);
    if (end == std::string::npos) end = n;
    const std::size_t length = end - i;
    if (length == 1 && full[i] == '.') {
      folderEnd = true;
    } else if (length == 2 && full[i] == '.' && full[i + 1] == '.') {
      // ".." above the root stays at the root.
      if (!kept.empty()) {
        normal.resize(kept.back());
        kept.pop_back();
      }
      folderEnd = true;
    } else {
      kept.push_back(normal.size());
      normal += '/';
      normal.append(full, i, length);
      folderEnd = false;
    }
    i = end;
  }
  if (normal.empty() || folderEnd) normal += '/';
  return normal;
}

// The characters other systems forbid in a name, mapped for the folders
// this program creates.
std::string MapForbidden(std::string part) {
  for (char& c : part)
    if (std::strchr(":*?\"<>|", c) != nullptr) c = '-';
  return part;
}

bool MatchFrom(const char* pattern, const char* name) {
  // Greedy '*' with one backtrack point, the classic linear-space walk.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || FoldAscii(*pattern) == FoldAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

struct CEntry {
  std::string Name;
  bool Folder = false;      // by its target, for listing
  bool RealFolder = false;  // a folder that is not a link, for descending
};

std::vector<CEntry> ReadFolder(const std::string& disk) {
  std::vector<CEntry> entries;
  std::error_code error;
  fs::directory_iterator it(disk.empty() ? fs::path(".") : fs::path(disk), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    CEntry entry;
    entry.Name = it->path().filename().string();
    std::error_code typeError;
    entry.Folder = it->is_directory(typeError);
    entry.RealFolder = entry.Folder && !it->is_symlink(typeError);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const CEntry& a, const CEntry& b) { return a.Name < b.Name; });
  return entries;
}

int ListFolder(CByteString& list, const std::string& folder, char separator, const char* pattern,
               BOOL recurse, BOOL folders) {
  int added = 0;
  std::vector<CEntry> entries = ReadFolder(DiskPath(folder.c_str()));
  for (const CEntry& entry : entries) {
    if (!MatchFileName(pattern, entry.Name.c_str())) continue;
    if (entry.Folder && (!folders || entry.Name[0] == '.')) continue;
    list.AddItem((folder + entry.Name).c_str());
    ++added;
  }
  if (recurse) {
    for (const CEntry& entry : entries)
      if (entry.RealFolder && entry.Name[0] != '.')
        added += ListFolder(list, folder + entry.Name + separator, separator, pattern, recurse, folders);
  }
  return added;
}

}  // namespace

std::string DiskPath(const char* path) {
  std::string disk = Text(path);
  std::replace(disk.begin(), disk.end(), '\\', '/');
  return disk;
}

std::uint64_t GetDiskFreeSpace64(const char* path) {
  std::uint64_t bytes = 0;
  std::string disk = DiskPath(path);
  if (disk.empty() || !DiskAvailableBytes(disk, bytes)) return 0;
  return bytes;
}

BOOL FileExists(const char* path) {
  std::string disk = DiskPath(path);
  if (disk.empty()) return FALSE;
  std::error_code error;
  fs::file_status status = fs::status(disk, error);
  return !error && status.type() != fs::file_type::not_found ? TRUE : FALSE;
}

DWORD GetFileLength(const char* path) {
  std::string disk = DiskPath(path);
  std::error_code error;
  if (disk.empty() || !fs::is_regular_file(disk, error)) return 0;
  std::FILE* file = std::fopen(disk.c_str(), "rb");
  if (file == nullptr) return 0;
  std::uintmax_t length = fs::file_size(disk, error);
  std::fclose(file);
  if (error) return 0;
  return length >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(length);
}

BOOL RecycleFile(const char* path) {
  std::string disk = DiskPath(path);
  if (disk.empty() || !ExistsNoFollow(disk)) return FALSE;
  return MoveToTrash(disk) ? TRUE : FALSE;
}

BOOL DeleteFileNoUndo(const char* path) {
  std::string disk = DiskPath(path);
  if (disk.empty() || !ExistsNoFollow(disk)) return FALSE;
  // A path that went wrong upstream must never take the whole file system.
  if (AbsoluteDiskPath(disk.c_str()) == "/") return FALSE;
  std::error_code error;
  fs::remove_all(disk, error);
  return !error && !ExistsNoFollow(disk) ? TRUE : FALSE;
}

BOOL CreateDirectoryPath(const char* path, BOOL replace) {
  std::string full = AbsoluteDiskPath(path);
  if (full.empty()) {
    errno = ENOENT;
    return FALSE;
  }
  // Nearly always the folder is there already (every file saved into it
  // after the first): a folder that resolves means every part above it does
  // too, so one look answers for all of them. Else the look goes up to the
  // deepest folder there, and every part below it is made.
  std::vector<std::size_t> missing;  // where each missing part ends, deepest first
  std::size_t end = full.rfind('/');
  while (end != 0 && !IsFolder(full.substr(0, end))) {
    missing.push_back(end);
    end = full.rfind('/', end - 1);
  }
  std::string prefix = full.substr(0, end);
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    std::string part = full.substr(end + 1, *at - end - 1);
    end = *at;
    prefix += '/';
    prefix += replace ? MapForbidden(part) : part;
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    // Made meanwhile, or there under its mapped name, is as good.
    if (errno == EEXIST && IsFolder(prefix)) continue;
    // The caller can say why (a file in the way, no right, a full disk).
    if (errno == EEXIST) errno = ENOTDIR;
    return FALSE;
  }
  return TRUE;
}

const char* GetFileNamePart(const char* path) {
  const char* text = Text(path);
  const char* name = text;
  for (const char* p = text; *p != '\0'; ++p)
    if (IsPathSeparator(*p)) name = p + 1;
  return name;
}

CByteString GetDirectoryPart(const char* path) {
  const char* text = Text(path);
  const char* name = GetFileNamePart(text);
  if (name == text) return CByteString(text);
  return CByteString(text, static_cast<int>(name - text));
}

CByteString GetFullPath(const char* path) {
  const char* text = Text(path);
  if (((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':')
    return CByteString(text);
  return CByteString(AbsoluteDiskPath(text).c_str());
}

CByteString MakeTempFileName(const char* prefix, const char* folder) {
  return CByteString(MakeTempFile(DiskPath(folder), Text(prefix)).c_str());
}

int ListFiles(CByteString& list, const char* pattern, BOOL recurse, BOOL folders) {
  const char* text = Text(pattern);
  const char* filePattern = GetFileNamePart(text);
  if (*filePattern == '\0') return 0;
  std::string folder(text, static_cast<std::size_t>(filePattern - text));
  char separator = folder.empty() ? '/' : folder.back();
  return ListFolder(list, folder, separator, filePattern, recurse, folders);
}

BOOL IsExistingDirectory(const char* path) {
  std::string disk = DiskPath(path);
  if (disk.size() > 1 && disk.back() == '/') disk.pop_back();
  return !disk.empty() && IsFolder(disk) ? TRUE : FALSE;
}

BOOL MatchFileName(const char* pattern, const char* name) {
  const char* p = Text(pattern);
  const char* n = Text(name);
  if (MatchFrom(p, n)) return TRUE;
  // "name.*" also matches "name": a missing extension is an empty one.
  std::size_t length = std::strlen(p);
  if (length >= 2 && p[length - 2] == '.' && p[length - 1] == '*') {
    std::string stem(p, length - 2);
    if (std::strchr(n, '.') == nullptr && MatchFrom(stem.c_str(), n)) return TRUE;
  }
  return FALSE;
}

BOOL CByteString::LoadFile(const char* path) {
  RemoveAll();
  std::string disk = DiskPath(path);
  if (disk.empty()) return FALSE;
  // Opened without waiting, so that a pipe or a device named like the file
  // cannot hold the caller; only a regular file is read. Its size comes from
  // the open file: one call instead of a look at the path and two seeks.
  const int fd = ::open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FALSE;
  BOOL ok = FALSE;
  struct stat info {};
  // The string's size is a 32-bit count; a longer file cannot be held.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<std::uint64_t>(info.st_size) < kMaxCount) {
    const std::size_t length = static_cast<std::size_t>(info.st_size);
    // Storage of the file's size and no more (or a kept block), not
    // cleared: read() fills it.
    if (length) StorageToWrite(static_cast<UINT>(length), static_cast<std::uint64_t>(length) + 1, true);
    std::size_t read = 0;
    while (read < length) {
      const ssize_t got = ::read(fd, pBegin + read, length - read);
      if (got > 0) {
        read += static_cast<std::size_t>(got);
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    SetEnd(pBegin + read);
    ok = read == length ? TRUE : FALSE;
  }
  ::close(fd);
  return ok;
}
