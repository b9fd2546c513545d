#!/usr/bin/env bash
# Makes resources/autoextract.ico, the Windows program's icon, from resources/autoextract.svg: each
# size Windows asks for (16 to 256 pixels) drawn from the SVG by rsvg-convert (Debian's
# librsvg2-bin), then put into one .ico by ImageMagick's convert (Debian's imagemagick). The .ico is
# kept in the tree, so a build needs neither; run this after changing the SVG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pictures=()
for size in 256 64 48 40 32 24 20 16; do
  rsvg-convert --width "$size" --height "$size" --output "$scratch/$size.png" "$root/resources/autoextract.svg"
  pictures+=("$scratch/$size.png")
done
convert "${pictures[@]}" "$root/resources/autoextract.ico"
echo "make-windows-icon: wrote resources/autoextract.ico" >&2
