#!/usr/bin/env bash
# The lines and branches of a folder of the source (platform/posix/ unless
# told) that a soak runs: builds vorn_soak with gcov's counts in
# build/coverage, runs one soak from zeroed counts, and prints gcovr's
# table of files (their lines) and the totals of lines, functions and
# branches.
#
#   scripts/soak-coverage.sh [--calls N] [--seed S] [--folder platform/posix/] [-- more vorn_soak options]
set -euo pipefail
cd "$(dirname "$0")/.."
calls=10000
seed=1
folder=platform/posix/
while [ $# -gt 0 ]; do
  case "$1" in
    --calls) calls=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --folder) folder=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
scripts/install-deps.sh --coverage
build=build/coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_COVERAGE=ON >/dev/null
cmake --build "$build" -j 4 --target vorn_soak
find "$build" -name '*.gcda' -delete
(cd "$build" && ./vorn_soak --calls "$calls" --seed "$seed" "$@")
gcovr --root . --object-directory "$build" --filter "$folder" --print-summary
