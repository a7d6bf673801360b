#include "scanning/localpath.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/files.h"

namespace {

constexpr std::array<bool, 256> kMappedBytes = MappedByteTable(":*?\"<>|");

bool IsMappedByte(unsigned char c) { return kMappedBytes[c]; }

// The absolute POSIX form with "." and ".." resolved, without a trailing
// separator; empty for an empty text. A text with a drive colon stays as
// it is and so lies inside no POSIX folder.
std::string NormalPath(const char* text) {
  std::string normal = GetFullPath(text).GetText();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The normal form of the folder last asked about on this thread: the
// project folder is asked about for every link, and it seldom changes.
// Also whether the text was in that form already (an absolute path with no
// empty, "." or ".." part, but perhaps a trailing separator), so that a
// path that extends the text by plain parts is inside without being
// normalised itself.
struct CNormalFolder {
  std::string Text;
  std::string Normal;
  bool TextIsNormal = false;
};

const CNormalFolder& NormalFolder(const char* folder) {
  thread_local CNormalFolder last;
  thread_local bool known = false;
  if (known && last.Text == folder) return last;
  last.Text = folder;
  last.Normal = NormalPath(folder);
  std::string disk = last.Text;
  for (char& c : disk)
    if (c == '\\') c = '/';
  while (disk.size() > 1 && disk.back() == '/') disk.pop_back();
  last.TextIsNormal = !last.Normal.empty() && last.Normal[0] == '/' && disk == last.Normal;
  // An empty form may come from a working folder that could not be read:
  // it is asked again next time.
  known = !last.Normal.empty();
  return last;
}

// Inside or not for a path that begins with the folder's own text: -1 when
// the rest has a "." or ".." part, or does not start a new part, and the
// path must be normalised to tell.
int InsideByText(const char* rest, bool folderEndsWithSeparator, BOOL orFolder) {
  if (*rest != '\0' && !folderEndsWithSeparator && !IsPathSeparator(*rest)) return -1;
  bool anyPart = false;
  for (const char* p = rest; *p != '\0';) {
    while (IsPathSeparator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !IsPathSeparator(*p)) ++p;
    const size_t length = static_cast<size_t>(p - start);
    if (length == 0) break;
    if (start[0] == '.' && (length == 1 || (length == 2 && start[1] == '.'))) return -1;
    anyPart = true;
  }
  return anyPart ? TRUE : orFolder;
}

}  // namespace

CByteString& CleanPathText(CByteString& path, BOOL decode) {
  if (decode) path.Unescape("%");
  // Written in place into storage of the path's size: no byte becomes more.
  const UINT size = path.GetSize();
  CByteString out(size + 1);
  if (size == 0) {
    path = std::move(out);
    return path;
  }
  if (!out.SetSize(size)) throw std::bad_alloc();
  const char* in = path.GetText();
  char* const begin = out.PtrAt(0);
  char* w = begin;
  char* part = begin;
  auto endPart = [&]() {
    const size_t length = static_cast<size_t>(w - part);
    if (length == 1 && part[0] == '.') {
      part[0] = '-';
    } else if (length == 2 && part[0] == '.' && part[1] == '.') {
      part[0] = '-';
      part[1] = '-';
    }
  };
  for (UINT i = 0; i < size; ++i) {
    const char c = in[i];
    if (IsPathSeparator(c)) {
      // Drop empty parts: a leading separator or one after another.
      if (w == part) continue;
      endPart();
      *w++ = '\\';
      part = w;
      continue;
    }
    *w++ = IsMappedByte(static_cast<unsigned char>(c)) ? '-' : c;
  }
  endPart();
  out.Truncate(static_cast<UINT>(w - begin));
  path = std::move(out);
  return path;
}

BOOL IsInsideFolder(const char* path, const char* folder, BOOL orFolder) {
  const CNormalFolder& cached = NormalFolder(folder ? folder : "");
  if (cached.Normal.empty()) return FALSE;
  const size_t folderLength = cached.Text.size();
  if (cached.TextIsNormal && path && std::strncmp(path, cached.Text.data(), folderLength) == 0) {
    const int inside = InsideByText(path + folderLength, IsPathSeparator(cached.Text.back()), orFolder);
    if (inside >= 0) return inside;
  }
  const std::string& base = cached.Normal;
  std::string full = NormalPath(path);
  if (base.empty() || full.empty()) return FALSE;
  if (full == base) return orFolder;
  if (base == "/") return full.size() > 1 ? TRUE : FALSE;
  return full.size() > base.size() && full.compare(0, base.size(), base) == 0 && full[base.size()] == '/'
             ? TRUE
             : FALSE;
}

BOOL IsLocalFilePath(const char* path, const char* folder) {
  size_t length = SafeStrLen(path);
  if (length == 0 || IsPathSeparator(path[length - 1])) return FALSE;
  return IsInsideFolder(path, folder, FALSE);
}

CByteString GetLocalDrivePath(WORD drive, const char* path, const char* file) {
  CByteString out;
  if (drive >= 26) return out;
  if (drive != 2) {
    out = "/mnt/";
    out.AppendChar(static_cast<char>('a' + drive));
  }
  CByteString rest(path);
  rest.AppendText(file);
  if (rest.IsEmpty() || rest[0] != '/') out.AppendChar('/');
  out.AppendString(rest);
  return out;
}
