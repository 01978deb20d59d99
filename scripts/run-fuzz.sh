#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (clang) and runs each for FUZZ_SECONDS, starting
# from the seeds in fuzz/corpus/<target>/. What a run finds new stays in the build tree's corpus;
# a crash, a hang or a sanitizer report stops the script with the input under
# $BUILD/artifacts/<target>/.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_TARGETS  the targets to run (default: all)
#   FUZZ_CMAKE_ARGS more for the first configure of the tree
#   FUZZ_PARALLEL targets run side by side (default 1)
#   JOBS          build jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${JOBS:-$(nproc)}
TARGETS=${FUZZ_TARGETS:-"reply_serial reply_sequence reply_ethernet settings waveform paramtext"}

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON ${FUZZ_CMAKE_ARGS:-}
fi
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# One target: its run, then its figures; on a failure, the end of its log and where the input is.
run_target() {
  local t=$1 corpus="$BUILD/corpus/$1" artifacts="$BUILD/artifacts/$1/" log="$BUILD/fuzz_$1.log" status=0
  mkdir -p "$corpus" "$artifacts"
  "$BUILD/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  {
    echo "== fuzz_$t for ${SECONDS_EACH}s"
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done [0-9]+ runs)' "$log" || true
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log"
      echo "fuzz_$t failed (exit $status); the input is in $artifacts"
    fi
  } >"$log.summary"
  return "$status"
}

# FUZZ_PARALLEL targets run side by side (default 1), each on a core of its own.
PARALLEL=${FUZZ_PARALLEL:-1}
failed=0
running=()
finish_one() {
  local pid=$1 t=$2
  if ! wait "$pid"; then failed=1; fi
  cat "$BUILD/fuzz_$t.log.summary"
}
for t in $TARGETS; do
  run_target "$t" &
  running+=("$!:$t")
  if [ "${#running[@]}" -ge "$PARALLEL" ]; then
    finish_one "${running[0]%%:*}" "${running[0]#*:}"
    running=("${running[@]:1}")
  fi
done
for r in "${running[@]}"; do
  finish_one "${r%%:*}" "${r#*:}"
done
exit "$failed"
