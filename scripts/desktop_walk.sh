#!/bin/bash
# Walks the desktop program through a job under Xvfb with the openbox window
# manager, as a user at the keyboard would, and saves the screenshots of the
# README that need a window manager: the File and Machine menus, a job
# running and a job stopped with Escape.
#   scripts/desktop_walk.sh BUILD_DIR PHOTO OUTDIR
# Needs xvfb, openbox, xdotool, x11-utils and imagemagick. With no display it
# starts its own: xvfb-run -s "-screen 0 1920x1080x24" scripts/desktop_walk.sh ...
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"; fi
build=$(realpath "$1") photo=$2 out=$(realpath -m "$3")
work=$(mktemp -d)
trap 'kill ${app:-} ${wm:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$out"
convert "$photo" -resize 360x "$work/photo.jpg"
cat > "$work/photo.tessary" <<JOB
[tessary-job]
version = 1
picture = $work/photo.jpg
output = $work/photo.nc

[fields]
width = 3
height = 1.875
horz-cuts = 3000
vert-cuts = 2000

[boxes]
cut-left = yes
cutter-comp = yes
JOB
openbox & wm=$!
sleep 1
XDG_CONFIG_HOME="$work/config" "$build/src/ui/tessary" > "$work/tessary.log" 2>&1 & app=$!
sleep 3
main=$(xdotool search --name "Tessary By Orlundt" | head -1)
xdotool windowactivate --sync "$main"
sleep 0.5
# The main window's client area (menu bar included) on the screen.
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
shot() { import -window root "$work/screen.png" && convert "$work/screen.png" -crop "473x510+$x+$y" +repage "$out/$1"; }
xdotool key ctrl+shift+o; sleep 1.5
xdotool type --delay 20 "$work/photo.tessary"; sleep 0.3
xdotool key Return; sleep 3
xdotool key Return; sleep 0.5   # "Matrix Created Successfully"
xdotool key alt+f; sleep 0.7
shot file-menu.png
xdotool key Escape; sleep 0.3
xdotool key Escape; sleep 0.3
xdotool key alt+m; sleep 0.7
shot machine-menu.png
xdotool key Escape; sleep 0.3
xdotool key Escape; sleep 0.3
xdotool key F5; sleep 0.5
shot job-running.png
xdotool key Escape; sleep 0.8
xdotool key Return; sleep 0.5   # "The job was stopped; no file was changed."
shot job-stopped.png
[ ! -e "$work/photo.nc" ] || { echo "the stopped job wrote its toolpath" >&2; exit 1; }
xdotool key ctrl+q; sleep 1
echo "wrote $out/file-menu.png $out/machine-menu.png $out/job-running.png $out/job-stopped.png"
