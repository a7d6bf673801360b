// Cost of the hand-overs between workers and the UI thread's loop.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/messages.h"
#include "tests/support/function_target.h"

namespace {

constexpr UINT kMessage = WM_USER + 1;

// One worker sends and waits, as a page scanner does for each link.
void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
  CMessageLoop loop;
  CFunctionTarget target(loop, [](UINT, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); });
  CTargetRef handle = target.GetHandle();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<int> wrong{0};
    loop.BeginWorker([&, handle] {
      for (int i = 0; i < count; ++i)
        if (SendMessage(handle, kMessage, i) != i + 1) ++wrong;
    });
    loop.WaitForWorkers();
    if (wrong) state.SkipWithError("wrong answer");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->Arg(10000)->UseRealTime();

// Eight workers send at once, as eight fetch jobs report their states.
void BM_EightWorkersSending(benchmark::State& state) {
  CMessageLoop loop;
  CFunctionTarget target(loop, [](UINT, WPARAM, LPARAM) { return LRESULT(1); });
  CTargetRef handle = target.GetHandle();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int w = 0; w < 8; ++w)
      loop.BeginWorker([&, handle] {
        for (int i = 0; i < count; ++i) SendMessage(handle, kMessage);
      });
    loop.WaitForWorkers();
  }
  state.SetItemsProcessed(state.iterations() * count * 8);
}
BENCHMARK(BM_EightWorkersSending)->Arg(2000)->UseRealTime();

// Posts queued and handled by a nested pump on the owner thread.
void BM_PostAndPump(benchmark::State& state) {
  CMessageLoop loop;
  CFunctionTarget target(loop, [](UINT, WPARAM, LPARAM) { return LRESULT(0); });
  CTargetRef handle = target.GetHandle();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) PostMessage(handle, kMessage, i);
    benchmark::DoNotOptimize(loop.PumpPending());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PostAndPump)->Arg(1000);

}  // namespace
