#!/usr/bin/env bash
# The views' walk under Xvfb with openbox at 1920x1080, at 1366x768, and at
# 1920x1080 with QT_SCALE_FACTOR=2; screenshots in OUTDIR.
#   tests/ui/views_walk.sh BUILD_FOLDER PHOTO OUTDIR
set -euo pipefail
build=$1 photo=$2 out=$3
mkdir -p "$out"
walk() {
  local size=$1 tag=$2 scale=$3
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c "
    openbox & wm=\$!
    sleep 1
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb '$build/tests/ui/ui_views_walk' '$photo' '$out' '$tag'
    kill \$wm"
}
walk 1920x1080 1920 1
walk 1366x768 1366 1
walk 1920x1080 1920x2 2
