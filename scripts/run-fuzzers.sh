#!/usr/bin/env bash
# Runs every built libFuzzer target for a bounded time (FUZZ_SECONDS, default
# 30), several at once; fails when any of them finds a crash, hang or leak.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
bin="$top/build/fuzz/fuzz"
shopt -s nullglob
targets=("$bin"/*_fuzz)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for t in "${targets[@]}"; do
  name=$(basename "$t" _fuzz)
  mkdir -p "$work/$name"
  seeds=()
  [ -d "$top/fuzz/corpus/$name" ] && seeds=("$top/fuzz/corpus/$name")
  (cd "$work/$name" && "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1) &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: ok ($(grep -E '^Done' "$work/$name.log" | tail -1))"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work/$name.log"; status=1
  fi
done
exit $status
