// Interning distinct texts into a fresh string pool: 10 thousand, 100
// thousand and a million address-like texts in a crawl's order (not sorted),
// then finding each again. The counter gives the time per add or find.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/stringpool.h"

namespace {

// The same texts on every run: folders and numbered files in a scattered order.
const std::vector<std::string>& Texts(std::size_t n) {
  static std::vector<std::string> texts;
  if (texts.size() >= n) return texts;
  texts.clear();
  std::mt19937 rng(77);
  char buf[96];
  for (std::size_t i = 0; texts.size() < 1000000; ++i) {
    unsigned r = static_cast<unsigned>(rng());
    std::snprintf(buf, sizeof buf, "/%s/%u/page%zu.html", r & 1 ? "docs" : "news", r % 997, i);
    texts.emplace_back(buf);
  }
  return texts;
}

void BM_StringPoolAdd(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& texts = Texts(n);
  for (auto _ : state) {
    CStringPool pool;
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(pool.Add(texts[i].c_str()));
  }
  state.counters["per_add"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StringPoolAdd)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_StringPoolFind(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& texts = Texts(n);
  CStringPool pool;
  for (std::size_t i = 0; i < n; ++i) pool.Add(texts[i].c_str());
  for (auto _ : state)
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(pool.Find(texts[i].c_str()));
  state.counters["per_find"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StringPoolFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
