#!/usr/bin/env bash
# Installs what is missing, builds the tests and runs every one with ctest.
#   ./test.sh             the normal suite
#   ./test.sh --sanitize  the same suite built with AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
source scripts/build_step.sh
ensure_packages

build=build-test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FUZZ=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DTESSARY_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
build_step "$build" "" "${flags[@]}"
export QT_QPA_PLATFORM=offscreen
# The big jobs take minutes and gigabytes: only when asked for
# (TESSARY_BIG_JOBS=1, or tests/hardening/big_jobs.sh).
skip=()
[ -n "${TESSARY_BIG_JOBS:-}" ] || skip=(-E '^BigJobs\.')
exec ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${skip[@]}"
