// The file list without a widget (shell/filelist.h) over a project of
// 100,000 retrieved files below one starting address: a populate (the walk,
// its filter and the rows), a sort by name and by size, and a run's updates
// (a new row per retrieved file, shown in batches). Counters give the time
// per entry or per update.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/filelist.h"
#include "tests/support/file_project.h"

namespace {

constexpr int kFiles = 100000;

CFileProject& Project() {
  static CFileProject project(kFiles);
  return project;
}

void BM_PopulateFileList(benchmark::State& state) {
  CFileProject& p = Project();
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
  CFileProject& p = Project();
  CFileList list;
  list.Populate(p.Root, FALSE, FALSE);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) list.SortByColumn(column);
  state.SetLabel(kFileListColumnTable[static_cast<std::size_t>(column)].Title);
}
BENCHMARK(BM_SortFileList)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// A run's updates: every file gets its row, shown every 100 files.
void BM_FileListRunUpdates(benchmark::State& state) {
  CFileProject& p = Project();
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
