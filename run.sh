#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Tessary.
#   ./run.sh               the desktop program (without a display: the batch
#                          job on the example picture)
#   ./run.sh batch ARGS…   tessary-batch ARGS…
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF -DTESSARY_FUZZ=OFF >/dev/null
if ! cmake --build "$build" -j"$(nproc)" > "$build/build.log" 2>&1; then
  grep -E 'error|Error' "$build/build.log" | head -40
  echo "The build failed; the whole log is $build/build.log" >&2
  exit 1
fi

batch="$build/src/batch/tessary-batch"
desktop="$build/src/ui/tessary"
if [ "${1:-}" = "batch" ]; then
  shift
  exec "$batch" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$desktop" ]; then
  exec "$desktop" "$@"
fi

if [ -x "$desktop" ]; then
  echo "No display found: running the batch job on the example picture instead."
else
  echo "The desktop program is not built yet: running the batch job on the example picture instead."
fi
out="$build/example"
mkdir -p "$out"
"$batch" --image examples/medallion.bmp --out "$out/medallion.nc" --heights "$out/medallion-heights.csv" \
  --preview "$out/medallion-preview.png"
for file in "$out/medallion.nc" "$out/medallion.nc.cdl" "$out/medallion-heights.csv" "$out/medallion-preview.png"; do
  [ -f "$file" ] && echo "wrote $file"
done
