#!/usr/bin/env bash
# Renders data/icons/org.tessary.Tessary.svg into the PNG sizes the icon
# theme wants; the PNGs are committed, so only run this after changing the
# drawing. Needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" org.tessary.Tessary.svg -o "${size}x${size}/org.tessary.Tessary.png"
done
