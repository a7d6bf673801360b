// The benchmark programs' entry: the heap is set up as the program sets it
// up, so that big page texts are measured as a run makes and frees them.
#include <benchmark/benchmark.h>

#include "platform/allocator.h"

int main(int argc, char** argv) {
  SetUpAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
