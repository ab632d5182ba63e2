#!/usr/bin/env bash
# Cross-builds the Qt-free core and its tests for 64-bit Arm and runs them
# under qemu-aarch64: the same tests as on x86, the same bytes written.
#   scripts/arm64-core.sh        build in build-arm64 and run ctest there
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/build_step.sh
ensure_packages "${TESSARY_ARM64_PACKAGES[@]}"

build=build-arm64
start=$SECONDS
build_step "$build" "arm64 " -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_QT=OFF -DTESSARY_GUI=OFF -DTESSARY_FUZZ=OFF \
  -DTESSARY_GTEST_SOURCE=/usr/src/googletest
echo "arm64: built in $((SECONDS - start)) s; running the tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "arm64: the core step took $((SECONDS - start)) s"
