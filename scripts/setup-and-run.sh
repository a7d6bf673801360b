#!/usr/bin/env bash
# Installs what is missing and builds the optimised configuration. With
# arguments it then starts the program with them; without any it runs the
# demonstration: a small local site mirrored by an unattended run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
if [ $# -gt 0 ]; then
  exec "$top/build/release/shell/netcrane" "$@"
fi
exec python3 "$top/bench/demo.py" --build "$top/build/release"
