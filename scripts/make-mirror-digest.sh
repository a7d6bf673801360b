#!/usr/bin/env bash
# Writes tests/e2e/fixtures/python-docs-mirror.txt, the reference that the
# mirror comparison test (tests/e2e/pydocs_e2e_test.cpp) checks every run
# against: the program of the given commit is built in a temporary worktree
# and mirrors the Python documentation through that same test, in its
# writing mode. Needs this tree's release build (bash scripts/build.sh release).
#
#   bash scripts/make-mirror-digest.sh COMMIT
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 COMMIT" >&2; exit 2; }
commit=$(git -C "$top" rev-parse --verify "$1^{commit}")
tests="$top/build/release/tests/e2e/e2e_tests"
[ -x "$tests" ] || { echo "no $tests: bash scripts/build.sh release" >&2; exit 1; }
tmp=$(mktemp -d)
cleanup() {
  git -C "$top" worktree remove --force "$tmp/ref" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
git -C "$top" worktree add --detach "$tmp/ref" "$commit" >/dev/null
# The release configuration of scripts/build.sh, the program alone.
cmake -S "$tmp/ref" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNETCRANE_WERROR=OFF >/dev/null
cmake --build "$tmp/build" -j "${NETCRANE_JOBS:-$(nproc)}" --target netcrane
NETCRANE_PROGRAM="$tmp/build/shell/netcrane" \
  NETCRANE_MIRROR_DIGEST_WRITE="$top/tests/e2e/fixtures/python-docs-mirror.txt" \
  NETCRANE_MIRROR_DIGEST_REFERENCE="$commit" \
  "$tests" --gtest_filter='PythonDocsMirror.*'
echo "wrote tests/e2e/fixtures/python-docs-mirror.txt from $commit"
