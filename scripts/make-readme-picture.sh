#!/usr/bin/env bash
# Makes the README's picture of the main window during a run, docs/mainwindow.png:
# the end-to-end test that takes it (under xvfb-run, with a real X server)
# also writes it there. Run it after a release build, when the window
# changed on purpose.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$top/docs"
NETCRANE_README_PICTURE="$top/docs/mainwindow.png" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$top/build/release/tests/e2e/e2e_tests" \
  --gtest_filter='WindowPictureXServer.*'
echo "wrote $top/docs/mainwindow.png"
