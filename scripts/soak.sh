#!/usr/bin/env bash
# Runs vorn_soak in several processes at once, one seed each (SEED,
# SEED+1, ...), and sums their calls per second. The boards go to
# $TMPDIR, or to /dev/shm when TMPDIR is not set and /dev/shm is there: a
# memory file system keeps the processes from waiting on the disk's journal
# and inode locks, where they stop scaling at about eight.
#
#   scripts/soak.sh [--soak PATH] [--processes K] [--calls N] [--seed S] [-- more vorn_soak options]
#
# Exits 1 when any process failed; its report is printed whole.
set -euo pipefail
soak=build/vorn_soak
processes=4
calls=10000
seed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --soak) soak=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "${TMPDIR-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
began=$(date +%s.%N)
pids=()
for ((i = 0; i < processes; i++)); do
  "$soak" --calls "$calls" --seed $((seed + i)) "$@" >"$reports/$i" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < processes; i++)); do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "seed $((seed + i)) failed:"
    cat "$reports/$i"
  fi
done
ended=$(date +%s.%N)
awk -v n="$processes" -v calls="$calls" -v began="$began" -v ended="$ended" -v dir="${TMPDIR-/tmp}" \
  'BEGIN { printf "%d processes of %d calls in %.2f s: %.0f calls per second (boards in %s)\n", n, calls, ended - began, n * calls / (ended - began), dir }'
exit "$failed"
