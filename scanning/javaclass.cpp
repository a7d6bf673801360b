#include "scanning/javaclass.h"

#include <cstring>

#include "scanning/foundlink.h"

namespace {

inline bool IsControl(BYTE b) { return b < 0x20 || b == 0x7F; }
inline bool IsNameStart(BYTE b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_'; }

void Add(CVector<CByteString>& names, const CByteString& name) {
  if (names.Add(name) < 0) throw std::bad_alloc();
}

// "Lname;" descriptors. The next ';' and the last control byte before it
// are found once and kept while the search goes on from each 'L' before
// that ';', so a file full of 'L' bytes is still read once.
void ScanDescriptors(const BYTE* d, UINT length, const CByteString& prefix, CVector<CByteString>& names) {
  UINT pos = 0;
  // The next ';' as found from where its search began, and 1 + the last
  // control byte between that start and it (0: none).
  UINT semicolon = 0;
  bool haveSemicolon = false;
  UINT lastControl = 0;
  while (pos < length) {
    const auto* l = static_cast<const BYTE*>(std::memchr(d + pos, 'L', length - pos));
    if (l == nullptr) return;
    const UINT at = static_cast<UINT>(l - d);
    const UINT start = at + 1;
    if (!haveSemicolon || semicolon < start) {
      lastControl = 0;
      UINT k = start;
      while (k < length && d[k] != ';') {
        if (IsControl(d[k])) lastControl = k + 1;
        ++k;
      }
      if (k >= length) return;
      semicolon = k;
      haveSemicolon = true;
    }
    pos = start;
    const UINT n = semicolon - start;
    if (n == 0 || !IsNameStart(d[start]) || lastControl > start) continue;
    pos = semicolon + 1;
    CByteString name(reinterpret_cast<const char*>(d + start), static_cast<int>(n));
    if (name.StartsWith("java/")) continue;
    name.AppendText(".class");
    if (!prefix.IsEmpty() && name.StartsWith(prefix.GetText())) name.ReplaceChar('/', '.');
    Add(names, name);
  }
}

// Text entries of the constant pool (tag 1, a 16-bit length, the text)
// followed by another text entry, naming classes of the package.
void ScanConstantPool(const BYTE* d, UINT length, const CByteString& prefix, const char* fileName,
                      CVector<CByteString>& names) {
  const UINT plen = prefix.GetSize();
  for (UINT i = 0; static_cast<uint64_t>(i) + 5 < length; ++i) {
    if (d[i] != 1) continue;
    const UINT n = static_cast<UINT>(d[i + 1]) * 256 + d[i + 2];
    const uint64_t next = static_cast<uint64_t>(i) + n + 3;
    if (next >= length || d[next] != 1) continue;
    if (n < plen || std::memcmp(d + i + 3, prefix.PtrAt(0), plen) != 0) continue;
    bool control = false;
    for (UINT k = 0; k < n && !control; ++k) control = IsControl(d[i + 3 + k]);
    if (control) continue;
    CByteString name(reinterpret_cast<const char*>(d + i + 3), static_cast<int>(n));
    i += n + 2;
    name.ReplaceChar('/', '.');
    if (!name.EndsWith(".class")) name.AppendText(".class");
    if (name.Equals(fileName)) continue;
    Add(names, name);
  }
}

}  // namespace

CByteString JavaPackagePrefix(const char* fileName) {
  CByteString name(fileName ? fileName : "");
  const int dot = name.FindLastChar('.');
  if (dot < 0) return CByteString();
  name.Truncate(static_cast<UINT>(dot));  // the extension goes
  name.ReplaceChar('.', '/');
  const int slash = name.FindLastChar('/');
  if (slash < 0) return CByteString();
  name.Truncate(static_cast<UINT>(slash) + 1);
  return name;
}

CVector<CByteString> CollectJavaClassNames(const BYTE* data, UINT length, const char* fileName) {
  CVector<CByteString> names;
  static const BYTE kMagic[4] = {0xCA, 0xFE, 0xBA, 0xBE};
  if (data == nullptr || length < 4 || std::memcmp(data, kMagic, 4) != 0) return names;
  if (fileName && std::strcmp(fileName, "fphover.class") == 0) Add(names, CByteString("fphoverx.class"));
  const CByteString prefix = JavaPackagePrefix(fileName);
  ScanDescriptors(data, length, prefix, names);
  if (!prefix.IsEmpty()) ScanConstantPool(data, length, prefix, fileName ? fileName : "", names);
  return names;
}

void ScanJavaClass(const BYTE* data, UINT length, const CJavaClassEntry& entry, CFoundLinkIntake& intake) {
  if (entry.ParentPage < 0) return;
  const CVector<CByteString> names = CollectJavaClassNames(data, length, entry.FileName.GetText());
  for (const CByteString& name : names) {
    CFoundLink link(name.GetText(), entry.Address, LinkKind::JavaClass, 0);
    intake.ProcessFoundLink(link, entry.ParentPage);
  }
}
