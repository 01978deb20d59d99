#!/usr/bin/env bash
# Runs every benchmark program that the build produced.
set -euo pipefail
BUILD=${1:-build}
status=0
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" --benchmark_counters_tabular=true || status=1
done
exit $status
