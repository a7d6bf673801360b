// Saving and loading a project of a million URL entries: eight hosts,
// nested folders, pages and images numbered through, twenty starting
// addresses (half of them with passwords, so the credential store is
// written and read too). A save goes through the temporary file, the flush
// to the disk and the rename; a load reads the file, repairs and indexes the
// entries and walks them once. The counters give the file's size and the
// peak resident memory of the process during the operation, next to what it
// held before it. Settings and credentials live in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <malloc.h>
#include <sys/stat.h>

#include "model/zeldoc.h"
#include "platform/userdirs.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kStarts = 20;

struct CBenchFolder {
  std::string path;
  CUserDirs dirs;
  CBenchFolder() {
    char name[] = "/tmp/netcrane-bench-XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
    dirs.ConfigHome = path + "/config";
    dirs.DataHome = path + "/data";
    dirs.DataDirs = {path + "/share"};
    SetUserDirsOverride(&dirs);
  }
  ~CBenchFolder() {
    SetUserDirsOverride(nullptr);
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
  }
};

CBenchFolder& Folder() {
  static CBenchFolder folder;
  return folder;
}

// A project of kEntries entries; the starting addresses come first, every
// later entry hangs under an earlier one, as a crawl finds them.
std::unique_ptr<CZelDoc> BuildProject() {
  auto doc = std::make_unique<CZelDoc>();
  CUrlDatabase& db = doc->Database;
  char host[32], file[64];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(host, sizeof host, "www.site%d.test", i % 8);
    int depth = i % 4;
    std::string folder = "/";
    for (int d = 0; d < depth; ++d) folder += "sec" + std::to_string((i / 8 + d * 7) % 40) + "/";
    if (i % 5 == 4)
      std::snprintf(file, sizeof file, "img%07d.jpg", i);
    else
      std::snprintf(file, sizeof file, "page%07d.html", i);
    LONG parent = i < kStarts ? -1 : static_cast<LONG>(i / 3);
    BOOL added = FALSE;
    int n =
        db.AddUrl(CUrlParts(UrlScheme::Http, 80, host, folder.c_str(), file), LinkKind::Link, parent, added);
    if (n < 0 || !added) std::abort();
    CUrlEntry& e = db.UrlTable[static_cast<UINT>(n)];
    e.Status = 200;
    e.Size = static_cast<DWORD>(1000 + i % 90000);
    e.MimeNo = i % 5 == 4 ? 3 : 1;
    e.NameVariant = 1;
    if (i < kStarts)
      db.StartAddresses.Append(
          CStartAddress(0, 1, "user", i % 2 ? "secret" : "", "", 3, 0, static_cast<DWORD>(n)));
  }
  return doc;
}

std::string ProjectPath() { return Folder().path + "/million.ncx"; }

// The saved project, made once.
const std::string& SavedProject() {
  static std::string path;
  if (path.empty()) {
    auto doc = BuildProject();
    if (!doc->SaveToPath(ProjectPath().c_str())) std::abort();
    path = ProjectPath();
  }
  return path;
}

// Peak and current resident memory of the process, in MB.
double StatusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
  return 0;
}
// Freed memory goes back to the system first, so the peak is the operation's.
void ResetPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_SaveProject(benchmark::State& state) {
  Folder();
  auto doc = BuildProject();
  const std::string path = Folder().path + "/saved.ncx";
  ResetPeak();
  double before = StatusMb("VmRSS:"), peak = 0;
  for (auto _ : state) {
    ResetPeak();
    doc->SetModifiedFlag(TRUE);
    if (!doc->SaveToPath(path.c_str())) state.SkipWithError("save failed");
    peak = StatusMb("VmHWM:");
  }
  struct stat st {};
  stat(path.c_str(), &st);
  state.counters["file_mb"] = static_cast<double>(st.st_size) / 1048576.0;
  state.counters["rss_before_mb"] = before;
  state.counters["peak_rss_mb"] = peak;
  state.counters["entries"] = doc->Database.UrlTable.GetSize();
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadProject(benchmark::State& state) {
  const std::string& path = SavedProject();
  auto doc = std::make_unique<CZelDoc>();
  ResetPeak();
  double before = StatusMb("VmRSS:"), peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    doc.reset();  // the previous load's project goes, as opening another would clear it
    doc = std::make_unique<CZelDoc>();
    ResetPeak();
    state.ResumeTiming();
    if (!doc->OpenDocumentFile(path.c_str())) state.SkipWithError("load failed");
    peak = StatusMb("VmHWM:");
  }
  if (doc->Database.UrlTable.GetSize() != static_cast<UINT>(kEntries)) state.SkipWithError("entries lost");
  state.counters["rss_before_mb"] = before;
  state.counters["peak_rss_mb"] = peak;
  ResetPeak();
  state.counters["rss_after_mb"] = StatusMb("VmRSS:");
  state.counters["entries"] = doc->Database.UrlTable.GetSize();
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
