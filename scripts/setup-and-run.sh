#!/usr/bin/env bash
# Installs what is missing, builds the optimised configuration and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
if [ -x "$top/build/release/shell/netcrane" ]; then
  exec "$top/build/release/shell/netcrane" "$@"
fi
echo "Built everything; the netcrane program itself is not built yet."
