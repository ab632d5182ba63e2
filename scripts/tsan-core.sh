#!/usr/bin/env bash
# Builds the Qt-free core and its tests with ThreadSanitizer and runs them:
# the sweep, the timing beside it and the worker pool share the stock and
# the moves between threads, and a race there would not show as a wrong
# answer every time.
#   scripts/tsan-core.sh        build in build-tsan and run ctest there
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build_step.sh
ensure_packages

build=build-tsan
start=$SECONDS
build_step "$build" "ThreadSanitizer " -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_QT=OFF -DTESSARY_GUI=OFF \
  -DTESSARY_FUZZ=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread
echo "tsan: built in $((SECONDS - start)) s; running the tests"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Without address randomisation: the sanitizer's shadow memory needs the
# usual layout, which kernels with wide mmap randomisation break.
setarch "$(uname -m)" -R ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "tsan: the core step took $((SECONDS - start)) s"
