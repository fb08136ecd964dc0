#!/usr/bin/env bash
# Draws the app's images into public/ with ImageMagick: the mark (a rounded blue square with a
# white "Q") as favicons and logo, and the avatar for users without a picture. The outputs are
# committed; run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/../public"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The mark at 512 pixels: the ring of the Q, and its tail crossing the ring at the bottom right.
convert -size 512x512 xc:none \
  -fill '#1a73e8' -draw 'roundrectangle 0,0 511,511 112,112' \
  -fill none -stroke white -strokewidth 56 -draw 'circle 246,242 246,114' \
  -draw 'line 290,290 372,378' \
  -fill white -stroke none -draw 'circle 290,290 290,262' -draw 'circle 372,378 372,350' \
  "$tmp/mark.png"

png() { convert "$1" -resize "$2x$2" -depth 8 -strip -define png:exclude-chunks=date,time "$3"; }
png "$tmp/mark.png" 16 favicon-16.png
png "$tmp/mark.png" 32 favicon-32.png
png "$tmp/mark.png" 128 logo-v5.png
png "$tmp/mark.png" 48 "$tmp/mark-48.png"
convert favicon-16.png favicon-32.png "$tmp/mark-48.png" favicon.ico

# The avatar: a grey circle with a white head and shoulders.
convert -size 256x256 xc:none \
  -fill '#d1d5dc' -draw 'circle 128,128 128,0' \
  -fill white -draw 'circle 128,100 128,52' \
  -draw 'ellipse 128,228 78,66 180,360' \
  \( -size 256x256 xc:none -fill white -draw 'circle 128,128 128,0' \) \
  -compose DstIn -composite "$tmp/avatar.png"
png "$tmp/avatar.png" 96 default-avatar.png
