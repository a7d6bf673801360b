// Settling the targets of a run's link dependencies: every page of a crawl
// waits for a few queued addresses, and each address, once its answer is
// in, releases the pages that wait for it. The time per settled address
// must not grow with the number of pairs the project holds (only with the
// pairs that name the address). Nothing is saved or contacted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/url.h"
#include "model/zeldoc.h"

namespace {

constexpr int kTargetsPerPage = 5;

void SettleTargets(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CZelDoc doc;
    doc.Properties.LocalizeLinks = 1;
    doc.Properties.BrowserFileNames = 1;
    std::vector<LONG> entries;
    BOOL added = FALSE;
    LONG root = doc.Database.AddUrl(CUrlParts("http://h.test/", g_DefaultUrl), LinkKind::Link, -1, added);
    for (int i = 0; i < 2 * pages; ++i) {
      std::string url = "http://h.test/d" + std::to_string(i % 97) + "/p" + std::to_string(i) + ".htm";
      entries.push_back(
          doc.Database.AddUrl(CUrlParts(url.c_str(), g_DefaultUrl), LinkKind::Link, root, added));
    }
    // Page i waits for targets spread over the second half of the entries.
    for (int i = 0; i < pages; ++i)
      for (int k = 0; k < kTargetsPerPage; ++k)
        doc.AddLinkDependency(
            static_cast<DWORD>(entries[static_cast<size_t>(i)]),
            static_cast<DWORD>(entries[static_cast<size_t>(pages + (i * 7 + k * 13) % pages)]));
    state.ResumeTiming();
    for (int t = pages; t < 2 * pages; ++t) doc.UpdateLinkForm(entries[static_cast<size_t>(t)], 0);
    benchmark::DoNotOptimize(doc.RelinkQueue.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["pairs"] = static_cast<double>(pages) * kTargetsPerPage;
}
BENCHMARK(SettleTargets)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
