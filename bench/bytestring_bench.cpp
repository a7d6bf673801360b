// Growth of long strings and arrays: building a page body byte by byte and in
// small pieces, filling a table of records, and the sorted set insertions the
// link pairs make.
#include <benchmark/benchmark.h>

#include "foundation/bytestring.h"
#include "foundation/vector.h"

namespace {

// Timing covers a string's whole life: it starts empty inside the loop, grows through n single
// appends and is released at the end of the pass. Declared outside, it would keep the text of
// earlier passes.
void BM_AppendChar(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CByteString s;
    for (int i = 0; i < n; ++i) s.AppendChar(static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(s.pBegin);
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendChar)->Arg(1 << 10)->Arg(1 << 20);

void BM_AppendPieces(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CByteString s;
    for (int i = 0; i < n; i += 11) s.AppendText("<a href=x>");
    benchmark::DoNotOptimize(s.pBegin);
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendPieces)->Arg(1 << 20);

#pragma pack(push, 1)
// Records hold 48 bytes with no padding, so 100,000 appends store 4,800,000 bytes.
struct Record48 {
  BYTE bytes[48];
};
#pragma pack(pop)

void BM_AppendRecords(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  Record48 r{};
  for (auto _ : state) {
    CVector<Record48> v;
    for (int i = 0; i < n; ++i) v.Append(r);
    benchmark::DoNotOptimize(v.pBegin);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendRecords)->Arg(100000)->Arg(1000000);

void BM_SortedPairs(benchmark::State& state) {
  const auto n = static_cast<DWORD>(state.range(0));
  for (auto _ : state) {
    CVector<CIdPair> v(0, 64);
    DWORD x = 12345;
    for (DWORD i = 0; i < n; ++i) {
      // The unsigned product wraps, which keeps the sequence going, and the fixed seed gives every
      // pass the same keys. The shift drops the low bits, which repeat after few steps in such a
      // generator.
      x = x * 1103515245u + 12345u;
      // Since i differs on each step, no two calls pass the same arguments.
      v.FindOrAdd(CIdPair(x >> 8, i));
    }
    benchmark::DoNotOptimize(v.pBegin);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortedPairs)->Arg(10000)->Arg(100000);

}  // namespace
