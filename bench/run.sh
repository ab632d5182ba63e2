#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one "name: value" line per
# figure, each a ratio of two timings taken side by side in this run.
# The Google Benchmark tables go to bench/last-run.log. Each benchmark runs
# three times and the fastest run counts (BENCH_REPETITIONS to change that);
# further arguments go to every benchmark executable.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=ON -DTESSARY_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
: > bench/last-run.log
status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  QT_QPA_PLATFORM=offscreen "$exe" --benchmark_repetitions="${BENCH_REPETITIONS:-3}" "$@" \
    2>>bench/last-run.log || status=1
done
exit $status
