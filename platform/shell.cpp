/*
 * Carries out desktop services on POSIX calls and the freedesktop file layouts. A file is trashed
 * by finding a trash folder on its own file system, reserving a free name with an info file and
 * then renaming the item into place, so its contents are not copied. Opening a target hands it to
 * xdg-open as one argument of a detached process. The MIME lookup reads the globs2 lists from the
 * user's folder down to the system's and keeps the strongest match. The functions keep no state
 * between calls; folder locations are asked for anew each time.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>

#include "platform/desktopapps.h"
#include "platform/userdirs.h"

namespace {

// Uses lstat, so a symbolic link to a folder does not count as one; st is filled for callers that
// look at the mode.
bool IsDirectoryNoFollow(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDir0700(const std::string& path) {
  struct stat st;
  if (IsDirectoryNoFollow(path, st)) return true;
  // EEXIST may mean that another process made the folder in the meantime, so it is looked at once
  // more. A file or link of that name still fails. An existing folder keeps its mode.
  return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectoryNoFollow(path, st));
}

// The item's absolute path: its folder resolved (links, "." and ".."
// parts), its own name kept, since the item itself may be a link.
std::string AbsoluteItemPath(const std::string& path) {
  // A trailing '/' would leave an empty name, and would also make the system follow a link. "/"
  // alone is kept and then refused below for its empty name.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  // These name a folder by position, not an entry that can be renamed; the empty result tells the
  // caller to give up.
  if (name.empty() || name == "." || name == "..") return {};
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string absolute = real;
  std::free(real);
  if (absolute != "/") absolute += '/';
  return absolute + name;
}

// Expects an absolute path without a trailing '/'; "/a" gives "/", "/a/b" gives "/a".
std::string ParentOf(const std::string& absolute) {
  std::size_t slash = absolute.find_last_of('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// The highest folder above the item that is still on the item's file system.
std::string MountTopOf(const std::string& absolute, dev_t device) {
  std::string top = ParentOf(absolute);
  while (top != "/") {
    std::string up = ParentOf(top);
    struct stat st;
    // The device number changes at a mount point. For /mnt/usb/a/b with a disk mounted at
    // /mnt/usb, the climb goes from /mnt/usb/a to /mnt/usb and stops there, as /mnt is on another
    // device.
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  return top;
}

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// where it stopped.
bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The trash folder for an item on this device, made when missing, and the
// folder its info Path is relative to ("" for the home trash: absolute).
bool ChooseTrash(const std::string& absolute, dev_t device, std::string& trash, std::string& base) {
  std::string dataHome = GetUserDirs().DataHome;
  struct stat st;
  // Without a home trash nothing is trashed: another file system's trash is
  // only for items that live there.
  if (!MakePrivateDirs(dataHome) || ::stat(dataHome.c_str(), &st) != 0) return false;
  // A rename works only within one file system, so equal device numbers decide for the home trash.
  if (st.st_dev == device) {
    trash = dataHome + "/Trash";
    base.clear();
    return MakeDir0700(trash);
  }
  std::string top = MountTopOf(absolute, device);
  std::string uid = std::to_string(::getuid());
  // The root folder is turned into "" to avoid a double '/'. With user 1000 and top /mnt/usb the
  // choice is /mnt/usb/.Trash/1000, or else /mnt/usb/.Trash-1000.
  std::string shared = (top == "/" ? "" : top) + "/.Trash";
  // An administrator's shared trash counts only when it is a real sticky folder.
  if (IsDirectoryNoFollow(shared, st) && (st.st_mode & S_ISVTX) != 0 && MakeDir0700(shared + "/" + uid)) {
    trash = shared + "/" + uid;
  } else {
    trash = shared + "-" + uid;
    if (!MakeDir0700(trash)) return false;
  }
  base = top;
  return true;
}

// Local time without a zone; the 19 characters and the NUL fit the buffer.
std::string DeletionDate() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

std::string PercentEscapePath(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    // As a plain char, a byte above 127 could be negative and index outside the digit table.
    // Unsigned, 0xE9 splits into 14 and 9 and gives "%E9".
    auto b = static_cast<unsigned char>(c);
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

bool SpawnDetached(const std::vector<std::string>& argv) { return LaunchDetached(argv, {}) == 0; }

bool ShellOpen(std::string_view target) {
  if (target.empty()) return false;
  std::string argument(target);
  if (argument[0] == '-') argument = "./" + argument;
  return SpawnDetached({"xdg-open", argument});
}

bool MoveToTrash(const std::string& path) {
  struct stat item;
  // lstat, so a link is judged by itself and a dangling one can be trashed as well.
  if (path.empty() || ::lstat(path.c_str(), &item) != 0) return false;
  std::string absolute = AbsoluteItemPath(path);
  if (absolute.empty()) return false;
  std::string trash, base;
  if (!ChooseTrash(absolute, item.st_dev, trash, base)) return false;
  std::string files = trash + "/files";
  std::string info = trash + "/info";
  if (!MakeDir0700(files) || !MakeDir0700(info)) return false;

  // Cuts the base and the '/' after it: with base /mnt/usb, /mnt/usb/a/b becomes a/b. The base "/"
  // is itself that '/', so one character goes.
  std::string original = base.empty() ? absolute : absolute.substr(base == "/" ? 1 : base.size() + 1);
  std::string contents =
      "[Trash Info]\nPath=" + PercentEscapePath(original) + "\nDeletionDate=" + DeletionDate() + "\n";
  std::string name = absolute.substr(absolute.find_last_of('/') + 1);
  // Leave room for ".trashinfo" and a number within a file name's 255 bytes.
  if (name.size() > 200) name.resize(200);
  // The first try uses the plain name, later ones add .2, .3 and so on. The full original name
  // stays in the Path line even where the stored name was shortened.
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    std::string infoFile = info + "/" + candidate + ".trashinfo";
    // The info file is made first and exclusively: it reserves the name.
    int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool written = WriteWhole(fd, contents);
    // close comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, as it can report a late write error.
    written = ::close(fd) == 0 && written;
    std::string target = files + "/" + candidate;
    struct stat st;
    // rename would silently replace an existing file, so the target must be absent.
    if (written && ::lstat(target.c_str(), &st) == 0) {
      ::unlink(infoFile.c_str());  // a leftover without its info file: take another name
      continue;
    }
    if (written && ::rename(path.c_str(), target.c_str()) == 0) return true;
    ::unlink(infoFile.c_str());
    return false;
  }
  return false;
}

// Files are read in order of precedence. The greatest weight wins, then the longer glob; on a full
// tie the earlier find stays, so the user's folder comes before the system's.
std::string LookupMimeTypeOfExtension(std::string_view extension) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  CUserDirs dirs = GetUserDirs();
  std::vector<std::string> folders{dirs.DataHome};
  folders.insert(folders.end(), dirs.DataDirs.begin(), dirs.DataDirs.end());

  std::string best;
  long bestWeight = -1;
  std::size_t bestLength = 0;
  // A type whose globs a folder of higher precedence replaced ("__NOGLOBS__").
  std::set<std::string> cleared;
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/mime/globs2");
    std::string line;
    // Collected apart and merged after the file is done, so the marker hides the type's globs in
    // later folders but not those in the same file.
    std::set<std::string> clearedHere;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t first = line.find(':');
      std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      std::string type = line.substr(first + 1, second - first - 1);
      std::string glob = line.substr(second + 1);
      bool caseSensitive = false;
      std::size_t flags = glob.find(':');
      if (flags != std::string::npos) {
        caseSensitive = glob.find("cs", flags) != std::string::npos;
        glob.resize(flags);
      }
      if (glob == "__NOGLOBS__") {
        clearedHere.insert(type);
        continue;
      }
      if (cleared.count(type) != 0 || glob.size() < 2 || glob[0] != '*') continue;
      std::string_view literal = std::string_view(glob).substr(1);
      // Just globs of the form "*" plus fixed text can be compared with an extension; one with
      // further wildcards is passed over.
      if (literal.find_first_of("*?[") != std::string_view::npos) continue;
      bool match = caseSensitive ? literal == extension : SameIgnoringCase(literal, extension);
      if (!match) continue;
      long weight = 0;
      for (std::size_t i = 0; i < first; ++i) {
        if (line[i] < '0' || line[i] > '9') {
          weight = -1;
          break;
        }
        // Growth stops once the weight reaches 1000, so a long run of digits cannot overflow; the
        // largest result is 9999.
        if (weight < 1000) weight = weight * 10 + (line[i] - '0');
      }
      if (weight < 0) continue;
      if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
        best = type;
        bestWeight = weight;
        bestLength = glob.size();
      }
    }
    cleared.insert(clearedHere.begin(), clearedHere.end());
  }
  return best;
}
