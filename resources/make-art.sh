#!/bin/sh
# Draws the module's icon (module.ico, group 100) and the picture at the left of
# the start and license dialogs (module.bmp, bitmap 101) from simple shapes, so
# the art is entirely our own. The results are committed; run this again only
# to change them. Needs ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
CONVERT=${CONVERT:-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A parcel seen from the front: a square box with a lid band and a bold "Z"
# cut out of it, drawn on a 256-pixel canvas and scaled down per icon size.
"$CONVERT" -size 256x256 xc:none \
  -fill '#1d4e89' -draw 'roundrectangle 24,40 232,236 18,18' \
  -fill '#f2a541' -draw 'rectangle 24,40 232,84' \
  -fill '#f2a541' -draw 'rectangle 112,40 144,236' \
  -fill '#ffffff' -draw 'polygon 64,104 192,104 192,128 104,196 192,196 192,220 64,220 64,196 152,128 64,128' \
  "$work/icon256.png"
for size in 48 32 16; do
  "$CONVERT" "$work/icon256.png" -resize ${size}x${size} "$work/icon$size.png"
done
"$CONVERT" "$work/icon48.png" "$work/icon32.png" "$work/icon16.png" module.ico

# The dialog picture: 61 x 186 dialog units are 92 x 302 pixels with the
# dialogs' 8-point font on Windows and about 92 x 280 with the font Wine uses in
# its place; 280 rows fit both. A deep blue gradient with the parcel near the
# top and a few rising bands below it; 64 colours keep the bitmap small.
"$CONVERT" -size 92x280 gradient:'#0f2c52-#2a7f9e' \
  -fill '#f2a541' -draw 'rectangle 0,220 92,226' \
  -fill '#f6c177' -draw 'rectangle 0,236 92,239' \
  -fill '#f9d8a6' -draw 'rectangle 0,248 92,249' \
  \( "$work/icon256.png" -resize 64x64 \) -geometry +14+24 -composite \
  +dither -colors 64 -type Palette -compress None BMP3:module.bmp
ls -l module.ico module.bmp
