#!/usr/bin/env bash
# Measures the big jobs with /usr/bin/time -v: time and peak memory of
#   - loading photographs of 25 and 100 megapixels,
#   - posting 2000 x 2000 and 4000 x 4000 cut grids in one and in all four
#     directions (the files run to gigabytes; memory must not grow with them),
#   - cutter compensation of 2000 x 2000 cuts, in the batch and in the window.
#   tests/hardening/big_jobs.sh [BUILD_DIR]   (default build-test; needs ~12 GB of disk)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-test}
cmake --build "$build" -j"$(nproc)" --target tessary-batch hardening_test hardening_make_photo >/dev/null
batch="$build/src/batch/tessary-batch"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-big-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# measure NAME COMMAND...: one line of wall time, CPU time and peak memory.
measure() {
  local name=$1
  shift
  /usr/bin/time -v "$@" >"$work/out.txt" 2>"$work/time.txt" || { cat "$work/out.txt" "$work/time.txt"; exit 1; }
  local wall rss user sys
  wall=$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}')
  user=$(grep 'User time' "$work/time.txt" | awk '{print $NF}')
  sys=$(grep 'System time' "$work/time.txt" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')
  printf '%-52s wall %8s  cpu %7.1f s  peak %6d MB\n' "$name" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" $((rss / 1024))
}

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB"
"$build/tests/hardening/hardening_make_photo" 5000 5000 "$work/photo25.jpg"
"$build/tests/hardening/hardening_make_photo" 10000 10000 "$work/photo100.jpg"
echo "photographs: 25 MP $(du -m "$work/photo25.jpg" | cut -f1) MB, 100 MP $(du -m "$work/photo100.jpg" | cut -f1) MB (JPEG)"

measure "load 25 MP photo, default job" "$batch" --image "$work/photo25.jpg" --out "$work/a.nc"
measure "load 100 MP photo, default job" "$batch" --image "$work/photo100.jpg" --out "$work/a.nc"

all=(--cut-down --cut-left --cut-right)
measure "post 2000 x 2000, cut up" "$batch" --image examples/medallion.jpg --out "$work/b.nc" \
  --horz-cuts 2000 --vert-cuts 2000
measure "post 2000 x 2000, four directions" "$batch" --image examples/medallion.jpg --out "$work/b.nc" \
  --horz-cuts 2000 --vert-cuts 2000 "${all[@]}"
echo "    files: $(du -m "$work/b.nc" | cut -f1) MB + $(du -m "$work/b.nc.cdl" | cut -f1) MB"
measure "post 4000 x 4000, cut up" "$batch" --image examples/medallion.jpg --out "$work/c.nc" \
  --horz-cuts 4000 --vert-cuts 4000
measure "post 4000 x 4000, four directions" "$batch" --image examples/medallion.jpg --out "$work/c.nc" \
  --horz-cuts 4000 --vert-cuts 4000 "${all[@]}"
echo "    files: $(du -m "$work/c.nc" | cut -f1) MB + $(du -m "$work/c.nc.cdl" | cut -f1) MB"
rm -f "$work"/*.nc "$work"/*.cdl

measure "compensate 2000 x 2000 (batch)" "$batch" --image examples/medallion.jpg --out "$work/d.nc" \
  --horz-cuts 2000 --vert-cuts 2000 --cutter-comp
TESSARY_BIG_JOBS=1 measure "compensate 2000 x 2000 (window)" "$build/tests/hardening/hardening_test" \
  --gtest_filter='BigJobs.*'
grep -h 'in the window' "$work/out.txt" | sed 's/^/    /'
