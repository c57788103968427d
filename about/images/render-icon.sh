#!/bin/sh
# Renders the program picture from its SVG source; run after editing the SVG and commit both files.
set -eu
cd "$(dirname "$0")"
convert -background none -density 96 quarnel-clean.svg -resize 64x64 \
    -define png:exclude-chunks=date,time -strip PNG32:quarnel-clean-64.png
