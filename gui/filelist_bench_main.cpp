// The file list in the window over 100,000 retrieved files: a populate
// through the item model into a detail view laid out and drawn once (what a
// click on a starting address costs), and a run's new rows reaching the view
// in the model's batches. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>
#include <cstdlib>
#include <string>

#include "gui/filelistmodel.h"
#include "tests/support/file_project.h"

namespace {

constexpr int kFiles = 100000;

CFileProject& Project() {
  static CFileProject project(kFiles);
  return project;
}

// The list with its model in the detail view as the window sets it up, shown.
struct CShownList {
  CFileList List;
  CFileListModel Model{List};
  QTreeView View;
  CShownList() {
    View.setUniformRowHeights(true);
    View.setRootIsDecorated(false);
    View.setModel(&Model);
    Model.SetView(&View);
    View.resize(900, 600);
    View.show();
  }
};

void BM_WindowPopulate(benchmark::State& state) {
  CFileProject& p = Project();
  CShownList shown;
  CFileList& list = shown.List;
  for (auto _ : state) {
    list.Populate(p.Root, FALSE, FALSE);
    shown.View.grab();  // laid out and drawn
  }
  state.counters["rows"] = shown.Model.rowCount();
}
BENCHMARK(BM_WindowPopulate)->Unit(benchmark::kMillisecond);

void BM_WindowRunUpdates(benchmark::State& state) {
  CFileProject& p = Project();
  CShownList shown;
  CFileList& list = shown.List;
  for (auto _ : state) {
    list.DeleteAllRows();
    for (LONG n = p.Root; n <= p.Root + kFiles; ++n) {
      list.AddOrRedrawUrl(n, 4);
      if (n % 500 == 0) list.Flush();  // a batch as the model's timer would show it
    }
    list.Flush();
    QApplication::processEvents();
  }
  state.counters["per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WindowRunUpdates)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
