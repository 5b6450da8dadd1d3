#!/usr/bin/env bash
# Renders each program's SVG icon (data/icons/NAME.svg) into the PNG sizes the
# hicolor theme uses, as data/icons/SIZE/NAME.png. The PNGs are checked in, so a
# build needs no SVG renderer; run this after changing an SVG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for svg in "$root"/data/icons/*.svg; do
    name=$(basename "$svg" .svg)
    for size in 16 22 24 32 48 64 128 256; do
        mkdir -p "$root/data/icons/$size"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$root/data/icons/$size/$name.png"
    done
done
