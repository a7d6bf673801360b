#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
status=0
echo "=== format ==="
"$top/scripts/check-format.sh" || status=1
run_config() {
  local config=$1; shift
  echo "=== $config ==="
  "$top/scripts/build.sh" "$config" || { status=1; return; }
  (cd "$top/build/$config" && ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@") || status=1
}
run_config release
run_config asan -LE e2e
# The thread sanitizer runs the layers whose tests are about threads, and the
# foundation (its values are shared between threads; about a second).
run_config tsan -L 'platform|network|foundation'
# The lock annotations, checked by clang (a build, no tests).
echo "=== tsa ==="
"$top/scripts/build.sh" tsa || status=1
echo "=== fuzz ==="
if "$top/scripts/build.sh" fuzz; then
  "$top/scripts/run-fuzzers.sh" || status=1
else
  status=1
fi
exit $status
