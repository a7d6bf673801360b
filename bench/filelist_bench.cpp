// The file list without a widget (shell/filelist.h) over a project of
// 100,000 retrieved files below one starting address: a populate (the walk,
// its filter and the rows), a sort by name and by size, and a run's updates
// (a new row per retrieved file, shown in batches). Counters give the time
// per entry or per update.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/url.h"
#include "model/urldatabase.h"
#include "shell/filelist.h"
#include "tests/support/doc_context.h"

namespace {

constexpr int kFiles = 100000;

struct CProject {
  CUrlDatabase Db;
  CTestDocContext Context;
  LONG Root = -1;
  CProject() {
    g_pUrlDatabase = &Db;
    BOOL added = FALSE;
    Root = Db.AddUrl(CUrlParts("http://127.0.0.1/", g_DefaultUrl), LinkKind::Link, -1, added);
    WORD html = static_cast<WORD>(Db.MimePool.Add("text/html"));
    WORD gif = static_cast<WORD>(Db.MimePool.Add("image/gif"));
    // 500 pages below the root, the other files below them.
    for (int i = 0; i < kFiles; ++i) {
      bool page = i < 500;
      std::string url =
          page ? "http://127.0.0.1/p" + std::to_string(i) + "/index.html"
               : "http://127.0.0.1/p" + std::to_string(i % 500) + "/f" + std::to_string(i) + ".gif";
      LONG parent = page ? Root : Root + 1 + (i % 500);
      LONG n = Db.AddUrl(CUrlParts(url.c_str(), g_DefaultUrl), LinkKind::Link, parent, added);
      CUrlEntry& e = Db.UrlTable[static_cast<UINT>(n)];
      e.Status = 200;
      e.MimeNo = page ? html : gif;
      e.Size = static_cast<DWORD>((i * 7919) % 100000);
      e.Retrieved = CTimeStamp(1700000000 + (i * 31) % 86400);
    }
    Db.UrlTable[static_cast<UINT>(Root)].Status = 200;
    Db.UrlTable[static_cast<UINT>(Root)].MimeNo = html;
  }
};

CProject& Project() {
  static CProject project;
  return project;
}

void BM_PopulateFileList(benchmark::State& state) {
  CProject& p = Project();
  CFileList list;
  for (auto _ : state) {
    list.Populate(p.Root, FALSE, FALSE);
    benchmark::DoNotOptimize(list.RowCount());
  }
  state.counters["rows"] = list.RowCount();
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PopulateFileList)->Unit(benchmark::kMillisecond);

void BM_SortFileList(benchmark::State& state) {
  CProject& p = Project();
  CFileList list;
  list.Populate(p.Root, FALSE, FALSE);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) list.SortByColumn(column);
  state.SetLabel(kFileListColumnTable[static_cast<std::size_t>(column)].Title);
}
BENCHMARK(BM_SortFileList)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// A run's updates: every file gets its row, shown every 100 files.
void BM_FileListRunUpdates(benchmark::State& state) {
  CProject& p = Project();
  CFileList list;
  for (auto _ : state) {
    list.DeleteAllRows();
    for (LONG n = p.Root; n <= p.Root + kFiles; ++n) {
      list.AddOrRedrawUrl(n, 4);
      if (n % 100 == 0) list.Flush();
    }
    list.Flush();
  }
  state.counters["per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FileListRunUpdates)->Unit(benchmark::kMillisecond);

}  // namespace
