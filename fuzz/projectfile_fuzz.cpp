// Loads the input as a project file. The first byte picks the file's
// extension (and so its record layout: .ncx, .ncp or .ncu); the rest is the
// file. A load may refuse the bytes but must never crash or hang. A project
// that loads must store and load again, and the second load must take it
// whole: the same number of entries and starting addresses, nothing repaired.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "platform/archive.h"
#include "platform/userdirs.h"

namespace {

// Settings and credentials in a folder of the fuzzer's own; notices go nowhere.
struct CFuzzSetup {
  CUserDirs dirs;
  CNoticeContext context;
  std::FILE* sink = std::fopen("/dev/null", "w");
  CNoticeService notices{context, sink};

  CFuzzSetup() {
    char folder[] = "/tmp/netcrane-fuzz-XXXXXX";
    std::string base = mkdtemp(folder) ? folder : "/tmp";
    dirs.ConfigHome = base + "/config";
    dirs.DataHome = base + "/data";
    dirs.DataDirs = {base + "/share"};
    SetUserDirsOverride(&dirs);
  }
};

BOOL Load(CZelDoc& doc, const BYTE* data, std::size_t size, const char* path) {
  CMemFile file(data, size);
  file.SetFilePath(path);
  CArchive ar(&file, CArchive::load);
  return doc.Serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CFuzzSetup setup;
  if (size < 1) return 0;
  static const char* const kNames[] = {"project.ncx", "project.ncp", "project.ncu"};
  CZelDoc doc;
  if (!Load(doc, data + 1, size - 1, kNames[data[0] % 3])) return 0;

  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    if (!doc.Serialize(ar)) __builtin_trap();
    ar.Close();
  }
  std::vector<BYTE> bytes = out.Detach();
  CZelDoc again;
  if (!Load(again, bytes.data(), bytes.size(), kNames[0])) __builtin_trap();
  if (again.RepairedCount != 0 || again.Database.UrlTable.GetSize() != doc.Database.UrlTable.GetSize() ||
      again.Database.StartAddresses.GetSize() != doc.Database.StartAddresses.GetSize())
    __builtin_trap();
  return 0;
}
