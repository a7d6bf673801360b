// Turns an arbitrary address into a URL entry of an arbitrary kind and
// checks the promise every file operation relies on: the entry's local path
// lies inside the project folder, and no part of its relative path is
// empty, "." or "..", or holds a NUL or control byte. Input: a kind byte, a
// flag byte (bit 0: mirrored folders, bit 1: forced extensions), an applet
// address, a NUL, the address.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/url.h"
#include "model/doccontext.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "scanning/localpath.h"

namespace {

class CFuzzDoc : public CDocContext {
 public:
  CProjectProperties* GetProperties() override { return &Properties; }
  WORD GetSessionStatus(UINT) const override { return 0; }
  const CByteString& GetProjectFolder() const override { return Folder; }
  UINT GetProjectPathLength() const override { return 11; }
  CProjectProperties Properties;
  CByteString Folder = "/p/site/";
};

void CheckRelative(const CByteString& rel) {
  std::string parts = "\\" + std::string(rel.GetSize() ? rel.PtrAt(0) : "", rel.GetSize());
  if (parts.back() != '\\') parts += '\\';
  if (parts.find("\\..\\") != std::string::npos || parts.find("\\.\\") != std::string::npos) __builtin_trap();
  if (parts.size() > 1 && parts.find("\\\\") != std::string::npos) __builtin_trap();
  for (char c : parts)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CFuzzDoc doc;
  CUrlDatabase db;
  g_pDocContext = &doc;
  g_pUrlDatabase = &db;
  doc.Properties.ReplicateDirectories = data[1] & 1;
  doc.Properties.BrowserFileNames = (data[1] >> 1) & 1;
  auto kind = static_cast<LinkKind>(data[0] % 31);
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string applet = rest.substr(0, rest.find('\0'));
  std::string address = rest.find('\0') == std::string::npos ? rest : rest.substr(rest.find('\0') + 1);
  BOOL added = FALSE;
  int appletEntry = db.AddUrl(CUrlParts(applet.c_str(), g_DefaultUrl), LinkKind::JavaClass, -1, added);
  CUrlParts url(address.c_str(), g_DefaultUrl);
  int entry = db.AddUrl(url, kind, appletEntry, added);
  if (entry >= 0) {
    CUrlEntry& e = db.UrlTable[static_cast<UINT>(entry)];
    e.Target = appletEntry;
    if (e.IsRedirect()) e.Status = 0;
    CByteString rel, path, name;
    e.GetLocalRelPath(rel);
    e.GetLocalPath(path);
    e.GetLocalFileName(name);
    CheckRelative(rel);
    if (!IsInsideFolder(path.GetText(), "/p/site/", rel.IsEmpty())) __builtin_trap();
  }
  g_pDocContext = nullptr;
  g_pUrlDatabase = nullptr;
  return 0;
}
