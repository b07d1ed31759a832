#!/usr/bin/env bash
# Renders the program's icon, the tray's normal image, into the PNG sizes of the hicolor icon
# theme under dist/icons/. Only needed when the picture changes; the PNGs are committed. Needs
# rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail

root=$(dirname "$(realpath "$0")")/..
source=$root/shell/ui/images/icnNormal.svg
for size in 16 22 24 32 48 64 128 256; do
    folder=$root/dist/icons/hicolor/${size}x${size}/apps
    mkdir -p "$folder"
    rsvg-convert --width "$size" --height "$size" --format png --output "$folder/tarnwell.png" \
        "$source"
done
