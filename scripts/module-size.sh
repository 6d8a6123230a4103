#!/bin/bash
# Where the bytes of the Windows module go:
#   scripts/module-size.sh [BUILD_DIR]     (default build/win32; build it first)
# Links zendor-sfx.exe once more, unstripped and with a linker map, beside the
# build's own (which is left alone), and prints the sections of the real module,
# then what fills them: the module's code and data by layer, the C runtime and
# the compiler's helpers, the import tables, the resources by kind, and the
# largest functions. Needs the build's MinGW-w64 tools (objdump, nm).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
module=$build/zendor-sfx.exe
[ -f "$module" ] || { echo "no $module: build it first" >&2; exit 1; }
# The build's tools: /usr/bin/i686-w64-mingw32-gcc-ar gives /usr/bin/i686-w64-mingw32-
archiver=$(sed -n 's/^CMAKE_CXX_COMPILER_AR:FILEPATH=//p' "$build/CMakeCache.txt")
prefix=${archiver%gcc-ar}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build's own link command, with a map, without stripping, into $work.
link=$(ninja -C "$build" -t commands zendor-sfx.exe | tail -1)
link=${link#: && }
link=${link%% && cd *}
link=$(echo "$link" | sed -e 's/ -s / /' -e 's/ -Wl,--out-implib,[^ ]*//' \
  -e "s# -o zendor-sfx.exe # -o $work/module.exe -Wl,-Map,$work/module.map #")
(cd "$build" && eval "$link")

# mawk has no strtonum: hexadecimal by hand.
HEX='function hex(s,   n, i) { n = 0; s = tolower(s); sub(/^0x/, "", s)
  for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return n }'
echo "$module: $(stat -c %s "$module") bytes"
echo
echo "Sections (bytes used; each takes a multiple of 512 in the file):"
"${prefix}objdump" -h "$module" | awk "$HEX"'
  $1 ~ /^[0-9]+$/ { size = hex($3); raw = $2 == ".bss" ? 0 : int((size + 511) / 512) * 512
    printf "  %-10s %8d  (%d in the file)\n", $2, size, raw }'

# Input sections of the map: output section, size, input file. Long section
# names put the address and size on the next line.
awk '
  /^Linker script and memory map/ { on = 1; next }
  !on { next }
  /^\.[^ ]/ { split($1, a, " "); out = a[1]; pending = ""; next }
  /^ \.[^ ]+$/ { pending = $1; next }
  /^ [.*][^ ]* +0x[0-9a-f]+ +0x[0-9a-f]+ / { print out, $3, $4; pending = ""; next }
  pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ / { print out, $2, $3; pending = ""; next }
  { pending = "" }
' "$work/module.map" | awk "$HEX"'
  {
    section = $1; size = hex($2); file = $3
    if (size == 0 || section ~ /^\.debug/ || section == ".bss") next
    # The archive a member came from: libzendor_unpack.a(decompressor.cpp.obj)
    base = file; sub(/\(.*/, "", base); sub(/.*\//, "", base)
    if (base ~ /^libzendor_/) { layer = base; sub(/^libzendor_/, "", layer); sub(/\.a$/, "", layer)
      group = "module: " layer }
    else if (file ~ /main_win32/) group = "module: app"
    else if (base ~ /\.res$/) group = "resources"
    else if (section == ".idata") group = "import tables"
    else if (section == ".reloc") group = "relocations"
    else if (file == "") group = "alignment padding"
    else group = "runtime: " base
    if (section ~ /^\.(eh_frame|pdata|xdata)$/ && group !~ /^runtime/) group = "unwind tables of the module"
    total[group] += size
  }
  END { for (g in total) printf "%d %s\n", total[g], g }
' | sort -k1,1nr > "$work/groups"

echo
echo "What the sections hold (bytes; the file's headers and padding are the rest):"
awk '
  { name = substr($0, index($0, " ") + 1); kind = name; sub(/:.*/, "", kind); sum[kind] += $1
    if (name ~ /:/) { part = name; sub(/^[^:]*: /, "", part); parts[kind] = parts[kind] sprintf("      %-30s %8d\n", part, $1) } }
  END {
    n = split("module,runtime,import tables,relocations,unwind tables of the module,alignment padding,resources", order, ",")
    for (i = 1; i <= n; i++) {
      k = order[i]; if (!(k in sum)) continue
      printf "  %-34s %8d\n", k, sum[k]; printf "%s", parts[k]
    }
  }' "$work/groups"

# Resources by kind, from the compiled resources turned back into a .res file:
# each entry has its data size, its header size and its type (0xFFFF and a
# number for the standard ones).
compiled=$(find "$build" -name 'module.rc.res' | head -1)
if [ -n "$compiled" ] && "${prefix}windres" -J coff -i "$compiled" -O res -o "$work/module.res"; then
  res=$work/module.res
  echo
  echo "Resources by kind (data bytes; the section adds its directory):"
  size=$(stat -c %s "$res"); pos=0
  while [ $((pos + 12)) -le "$size" ]; do
    read -r data header < <(od -A n -t u4 -N 8 -j $pos "$res")
    read -r marker type < <(od -A n -t u2 -N 4 -j $((pos + 8)) "$res")
    [ "$marker" = 65535 ] || type=named
    echo "$type $data"
    pos=$(( (pos + header + data + 3) / 4 * 4 ))
  done | awk '
    BEGIN { name[2] = "picture (bitmap)"; name[3] = "icon images"; name[5] = "dialog templates"
            name[6] = "string table"; name[14] = "icon group"; name[24] = "manifest" }
    $2 > 0 { k = ($1 in name) ? name[$1] : "type " $1; bytes[k] += $2; count[k]++ }
    END { for (k in bytes) printf "  %-34s %8d  (%d)\n", k, bytes[k], count[k] }' | sort -k1
fi

echo
echo "Largest functions and constant tables of the module (bytes):"
"${prefix}nm" -S --size-sort -C "$work/module.exe" | grep ' [TtRr] ' | grep -v ' [TtRr] \.' | tail -15 | tac |
  while read -r _ size _ name; do printf "  %8d  %s\n" "$((16#$size))" "$name"; done
