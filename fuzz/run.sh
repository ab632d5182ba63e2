#!/usr/bin/env bash
# Fuzzes every target for SECONDS (default 60) each, all at once, with
# libFuzzer, AddressSanitizer and UBSan (Debian's clang-14).
#   fuzz/run.sh [SECONDS]
#   FUZZ_BUILD=DIR   the build folder (default build-fuzz)
#   FUZZ_JOBS=N      how many targets run side by side (default: all)
# Each target starts from its seeds in fuzz/corpus/TARGET and keeps what it
# learns in DIR/corpus/TARGET. A failing input is saved as
# DIR/findings/TARGET-crash-... ; once fixed, copy it into
# fuzz/corpus/TARGET/ as regress-WHAT so that ctest replays it for good.
# At the end one line per target gives its executions and findings.
# The seeds are made by the project itself: any build's fuzz_make_corpus
# FOLDER writes them anew (it leaves the regress-* inputs alone).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages clang-14 libclang-rt-14-dev

seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-0}
targets=(parse_number format_coord batch_options load_picture post_out check_gcode job_file)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FUZZ=ON -DTESSARY_LIBFUZZER=ON \
  -DTESSARY_SANITIZE=ON -DTESSARY_TESTS=OFF >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target fuzz_all > "$build/build.log" 2>&1; then
  grep -E 'error' "$build/build.log" | head -40
  echo "The fuzz build failed; the whole log is $build/build.log" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/findings" "$build/logs"

run_target() {
  local target=$1 max_len=4096
  [ "$target" = load_picture ] && max_len=65536
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=$max_len -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "fuzz/corpus/$target" > "$build/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$jobs" -gt 0 ] && [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$build/findings" -name "$target-*" -type f | wc -l)
  echo "$target: $runs executions, $found findings (log $log)"
  [ "$found" -eq 0 ] || status=1
done
exit $status
