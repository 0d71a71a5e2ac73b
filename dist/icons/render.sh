#!/bin/sh
# Renders an application icon into the PNG sizes of the hicolor theme:
#
#   render.sh SRC OUTDIR
#
# SRC is the scalable icon (for example dist/icons/agentdesk.svg). Each size goes to
# OUTDIR/<N>x<N>/apps/<name>.png, <name> being SRC's name without ".svg", so that OUTDIR
# installs as it is under /usr/share/icons/hicolor/. Where "<name>-16.svg" lies beside SRC,
# it is the same picture drawn on the 16 px grid and gives the 16 px image.
#
# Needs rsvg-convert (Debian package librsvg2-bin). ImageMagick is no alternative: its SVG
# reading hands the file to rsvg-convert as well.
set -eu

if [ "$#" -ne 2 ]; then
  echo "usage: render.sh SRC OUTDIR" >&2
  exit 2
fi
src=$1
outdir=$2

if [ ! -f "$src" ]; then
  echo "render.sh: no such file: $src" >&2
  exit 1
fi
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render.sh: rsvg-convert not found (Debian package librsvg2-bin)" >&2
  exit 1
fi

name=$(basename "$src" .svg)
small="$(dirname "$src")/$name-16.svg"

for size in 16 22 24 32 48 64 128 256; do
  input=$src
  if [ "$size" -eq 16 ] && [ -f "$small" ]; then input=$small; fi
  mkdir -p "$outdir/${size}x${size}/apps"
  rsvg-convert --width="$size" --height="$size" --format=png \
    --output="$outdir/${size}x${size}/apps/$name.png" "$input"
done
