#!/usr/bin/env bash
# Configures and builds one configuration: release (optimised, assertions on),
# asan (address + undefined behaviour sanitizers), tsan (thread sanitizer),
# fuzz (clang, libFuzzer targets with address + undefined behaviour sanitizers)
# or tsa (clang's lock annotation check with -Werror; the program and its
# libraries only, no tests and no window).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DNETCRANE_SANITIZE=address) ;;
  tsan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNETCRANE_SANITIZE=thread) ;;
  fuzz)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DNETCRANE_SANITIZE=fuzzer
                  -DNETCRANE_FUZZ=ON -DNETCRANE_TESTS=OFF) ;;
  tsa)     werror=ON
           flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DNETCRANE_THREAD_SAFETY=ON
                  -DNETCRANE_TESTS=OFF -DNETCRANE_GUI=OFF) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$top/build/$config" -G Ninja -DNETCRANE_WERROR=$werror "${flags[@]}" >/dev/null
cmake --build "$top/build/$config" -j "${NETCRANE_JOBS:-$(nproc)}"
