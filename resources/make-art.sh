#!/bin/sh
# Draws the module's icon (module.ico, group 100) and the picture at the left of
# the start and license dialogs (module.bmp, bitmap 101) from simple shapes, so
# the art is entirely our own. The results are committed; run this again only
# to change them. Needs ImageMagick's convert.
#
# Both are stored in the smallest form Windows reads as it is, since they are
# part of the module's size: the icon's images are PNG (read by Windows since
# Vista; full alpha, a twelfth of the bytes of uncompressed images), and the
# picture is an 8-bit bitmap with run-length compression (its rows are mostly
# one colour) and a palette of only the colours it uses.
set -eu
cd "$(dirname "$0")"
CONVERT=${CONVERT:-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Little-endian numbers as bytes.
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
file_size() { wc -c < "$1" | tr -d ' '; }

# A parcel seen from the front: a square box with a lid band and a bold "Z"
# cut out of it, drawn on a 256-pixel canvas and scaled down per icon size.
"$CONVERT" -size 256x256 xc:none \
  -fill '#1d4e89' -draw 'roundrectangle 24,40 232,236 18,18' \
  -fill '#f2a541' -draw 'rectangle 24,40 232,84' \
  -fill '#f2a541' -draw 'rectangle 112,40 144,236' \
  -fill '#ffffff' -draw 'polygon 64,104 192,104 192,128 104,196 192,196 192,220 64,220 64,196 152,128 64,128' \
  "$work/icon256.png"

# The icon: 48, 32 and 16 pixels, what the dialogs, the taskbar and the file
# lists ask for at 96 to 192 DPI (Windows scales the nearest one). The file is
# the icon directory (6 bytes), one 16-byte entry per image, then the images.
sizes="48 32 16"
count=0
for size in $sizes; do
  "$CONVERT" "$work/icon256.png" -resize ${size}x${size} -depth 8 -strip \
    -define png:exclude-chunks=all -define png:compression-level=9 PNG32:"$work/icon$size.png"
  count=$((count + 1))
done
{
  le16 0; le16 1; le16 $count
  offset=$((6 + 16 * count))
  for size in $sizes; do
    bytes=$(file_size "$work/icon$size.png")
    # width, height, no palette, reserved; 1 plane, 32 bits; image bytes, offset
    le16 $((size | size << 8)); le16 0; le16 1; le16 32; le32 "$bytes"; le32 $offset
    offset=$((offset + bytes))
  done
  for size in $sizes; do cat "$work/icon$size.png"; done
} > module.ico

# The dialog picture: 61 x 186 dialog units are 92 x 302 pixels with the
# dialogs' 8-point font on Windows and about 92 x 280 with the font Wine uses in
# its place; 280 rows fit both. A deep blue gradient with the parcel near the
# top and a few rising bands below it; 64 colours at most, not dithered, so that
# the rows compress.
"$CONVERT" -size 92x280 gradient:'#0f2c52-#2a7f9e' \
  -fill '#f2a541' -draw 'rectangle 0,220 92,226' \
  -fill '#f6c177' -draw 'rectangle 0,236 92,239' \
  -fill '#f9d8a6' -draw 'rectangle 0,248 92,249' \
  \( "$work/icon256.png" -resize 64x64 \) -geometry +14+24 -composite \
  +dither -colors 64 -type Palette -compress RLE BMP3:"$work/full.bmp"
# convert writes all 256 palette entries; keep the ones in use, which come
# first: the file header (14 bytes), the info header (40 bytes) with the number
# of colours at byte 46 and 50, the palette, the pixels.
colours=$("$CONVERT" "$work/full.bmp" -format '%k' info:)
pixels=$(($(file_size "$work/full.bmp") - 1078))
{
  printf 'BM'; le32 $((54 + 4 * colours + pixels)); le32 0; le32 $((54 + 4 * colours))
  head -c 46 "$work/full.bmp" | tail -c 32
  le32 "$colours"; le32 "$colours"
  head -c $((54 + 4 * colours)) "$work/full.bmp" | tail -c $((4 * colours))
  tail -c "$pixels" "$work/full.bmp"
} > module.bmp
"$CONVERT" "$work/full.bmp" module.bmp -metric AE -compare -format '%[distortion]' info: | grep -qx 0 ||
  { echo "make-art.sh: the trimmed bitmap differs from the drawn one" >&2; exit 1; }
ls -l module.ico module.bmp
