#!/usr/bin/env bash
# no_display_test.sh PROGRAM: with no display and no platform asked of Qt
# the desktop program says so in two lines and exits with 1, where Qt would
# abort; --help still needs none.
set -uo pipefail
program=$1
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null)
code=$?
[ "$code" -eq 1 ] || { echo "exit code $code, not 1: $err"; exit 1; }
case $err in
  "tessary: there is no display to open the window on"*"tessary-batch runs a job without one"*) ;;
  *) echo "unexpected message: $err"; exit 1 ;;
esac
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help >/dev/null || { echo "--help failed"; exit 1; }
echo ok
