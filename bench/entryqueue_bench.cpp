// Cost of the dispatcher's queue operations on long queues.
#include <benchmark/benchmark.h>

#include "model/entryqueue.h"

namespace {

DWORD ServerOf(DWORD entry) { return entry / 1000000; }

// The main queue holds n items of server 1 (busy, or requested last) and a
// few of server 2 near the front: each dispatch passes over server 1's items
// to take one of server 2's, and a new item of server 2 takes its place.
void BM_DispersedChoiceOverOneBusyServer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CEntryQueue q;
  q.SetKeyFunction(ServerOf);
  q.Add(2000000);
  for (int i = 0; i < 16; ++i) q.Add(2000001 + static_cast<DWORD>(i));
  for (int i = 0; i < n; ++i) q.Add(1000000 + static_cast<DWORD>(i));
  auto busy = [](DWORD key) { return key == 1 ? TRUE : FALSE; };
  for (auto _ : state) {
    const int position = q.ChooseNext(TRUE, busy);
    const DWORD entry = q.At(static_cast<UINT>(position));
    q.RemoveAt(static_cast<UINT>(position));
    q.InsertAt(entry, 0);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispersedChoiceOverOneBusyServer)->Arg(1000)->Arg(100000)->Arg(1000000);

// Pages go to the front of a long queue while files are taken from the back.
void BM_PagesToTheFront(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CEntryQueue q;
  q.SetKeyFunction(ServerOf);
  for (int i = 0; i < n; ++i) q.Add(1000000 + static_cast<DWORD>(i));
  DWORD next = 0;
  for (auto _ : state) {
    q.InsertAt(3000000 + next++ % 1000, 0);
    q.RemoveAt(q.GetSize() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PagesToTheFront)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace
