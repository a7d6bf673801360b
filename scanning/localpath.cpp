#include "scanning/localpath.h"

#include <cstring>
#include <string>

#include "foundation/files.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsMappedByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c != 0 && std::strchr(":*?\"<>|", c) != nullptr);
}

// The absolute POSIX form with "." and ".." resolved, without a trailing
// separator; empty for an empty text. A text with a drive colon stays as
// it is and so lies inside no POSIX folder.
std::string NormalPath(const char* text) {
  std::string normal = GetFullPath(text).GetText();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

CByteString& CleanPathText(CByteString& path, BOOL decode) {
  if (decode) path.Unescape("%");
  CByteString out(path.GetSize() + 1);
  UINT partStart = 0;
  auto endPart = [&]() {
    UINT length = out.GetSize() - partStart;
    const char* part = out.PtrAt(partStart);
    if (length == 1 && part[0] == '.') {
      out[partStart] = '-';
    } else if (length == 2 && part[0] == '.' && part[1] == '.') {
      out[partStart] = '-';
      out[partStart + 1] = '-';
    }
  };
  for (UINT i = 0; i < path.GetSize(); ++i) {
    char c = path[i];
    if (IsSeparator(c)) {
      // Drop empty parts: a leading separator or one after another.
      if (out.GetSize() == partStart) continue;
      endPart();
      out.AppendChar('\\');
      partStart = out.GetSize();
      continue;
    }
    out.AppendChar(IsMappedByte(static_cast<unsigned char>(c)) ? '-' : c);
  }
  endPart();
  path = std::move(out);
  return path;
}

BOOL IsInsideFolder(const char* path, const char* folder, BOOL orFolder) {
  std::string base = NormalPath(folder);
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
  if (length == 0 || IsSeparator(path[length - 1])) return FALSE;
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
