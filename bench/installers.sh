#!/bin/bash
# Installers side by side: ours (kovpack with each method) against NSIS on one
# payload, as a user installs them.
#
#   bench/installers.sh            (RUNS=N installs per row, default 5;
#                                   THREAD_ROWS=0 leaves out the --threads rows)
#
# The payload is deterministic (folder names relative to the system's):
#   dlls/     the regular files at the top of Wine's x86-64 Windows folder
#             (/usr/lib/x86_64-linux-gnu/wine/x86_64-windows), walked in name
#             order (bytes, C locale); a file is taken when the total stays
#             within 30,000,000 bytes, else skipped, and the walk goes on;
#   include/  the *.h files below the MinGW-w64 headers (/usr/share/mingw-w64/include),
#             by relative path in the same order, within 15,000,000 bytes.
# With Debian 12's packages that is 454 files, 44,992,965 bytes.
#
# Prints, with the load average before and after each part:
#  1. installers: size, packing time, silent install time under wine64 (median
#     of RUNS, one warm prefix, a fresh destination each time: NSIS "/S /D=",
#     ours "-s1 -d") and with the Linux module natively (ours only, the same
#     archive after build/native/zendor-sfx); every installed tree is compared
#     with the payload;
#  2. the packing time of the default method and of "ppm" on 1 and 2 threads;
#  3. the default installer natively against gzip -d, zstd -d and xz -d of a
#     tar of the payload as whole processes (to /dev/null, and tar extracting
#     the files);
#  4. the stubs: our modules and NSIS's.
# NSIS rows need makensis (Debian's nsis): "SetCompressor /SOLID lzma" with an
# 8 MB and a 64 MB dictionary, the amd64-unicode stub when NSIS has it. Without
# makensis the script says so and leaves those rows out.
# Needs the native and win64 builds (cmake --build --preset native / win64) and
# Wine (/usr/lib/wine/wine64, Xvfb).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${RUNS:-5}
threadRows=${THREAD_ROWS:-1}
kovpack=$root/build/native/kovpack
winModule=$root/build/win64/zendor-sfx.exe
linuxModule=$root/build/native/zendor-sfx
for tool in "$kovpack" "$winModule" "$linuxModule"; do
  [ -x "$tool" ] || [ -f "$tool" ] || { echo "missing $tool: build the native and win64 presets first" >&2; exit 1; }
done
work=$root/build/native/bench/installers
mkdir -p "$work"

load() { cut -d' ' -f1-3 /proc/loadavg; }
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bytes() { stat -c %s "$1"; }
commas() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# ---- The payload ----------------------------------------------------------------------
payload=$work/payload
# pick DIR LIMIT FIND-ARGS...: relative names in C-locale order, within LIMIT bytes.
pick() {
  local dir=$1 limit=$2
  shift 2
  (cd "$dir" && find . "$@" | LC_ALL=C sort) | (
    total=0
    while read -r f; do
      size=$(stat -c %s "$dir/$f")
      [ $((total + size)) -gt "$limit" ] && continue
      total=$((total + size))
      echo "${f#./}"
    done
  )
}
if [ ! -s "$work/payload.list" ]; then
  rm -rf "$payload"
  mkdir -p "$payload/dlls" "$payload/include"
  dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  headers=/usr/share/mingw-w64/include
  pick "$dlls" 30000000 -maxdepth 1 -type f >"$work/dlls.list"
  pick "$headers" 15000000 -type f -name '*.h' >"$work/include.list"
  tar -C "$dlls" -cf - -T "$work/dlls.list" | tar -C "$payload/dlls" -xf -
  tar -C "$headers" -cf - -T "$work/include.list" | tar -C "$payload/include" -xf -
  (cd "$payload" && find . -type f | LC_ALL=C sort) >"$work/payload.list"
fi
files=$(wc -l <"$work/payload.list")
payloadBytes=$(cd "$payload" && tr '\n' '\0' <"$work/payload.list" | xargs -0 stat -c %s | awk '{ s += $1 } END { print s }')
echo "payload: $files files, $(commas "$payloadBytes") bytes ($work/payload)"
echo

# ---- Wine ---------------------------------------------------------------------------------
. "$root/tests/wine/wine_session.sh"
wine_session_start >/dev/null
dest=$SESSION_DIR/dest

# time_runs COMMAND...: the median wall time of RUNS runs in seconds, each into a
# fresh $dest; the first run's tree is compared with the payload.
time_runs() {
  local i start end times=""
  for ((i = 0; i < runs; i++)); do
    rm -rf "$dest"
    sync
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(now)
    times="$times $((end - start))"
    if [ "$i" = 0 ] && ! diff -r -q "$payload" "$dest" >/dev/null; then
      echo "the tree installed by $* differs from the payload" >&2
      return 1
    fi
  done
  seconds "$(echo "$times" | tr ' ' '\n' | grep . | median)"
}
wine_install_ours() { "$WINE64" "$1" -s1 "-d$(wine_path "$dest")"; }
wine_install_nsis() { "$WINE64" "$1" /S "/D=$(wine_path "$dest")"; }
native_install() { "$1" -s1 "-d$dest"; }

printf '%-38s %12s %10s %14s %14s\n' installer bytes packing "wine64 install" "Linux install"
echo "load before: $(load)"

# ---- NSIS -----------------------------------------------------------------------------------
if command -v makensis >/dev/null 2>&1; then
  nsisDir=$(makensis -HDRINFO 2>/dev/null | tr ',' '\n' | sed -n 's/^NSISDIR=//p')
  target=""
  [ -e "$nsisDir/Stubs/lzma_solid-amd64-unicode" ] && target="Target amd64-unicode"
  nsisStub=$nsisDir/Stubs/lzma_solid-${target:+amd64-unicode}
  [ -n "$target" ] || nsisStub=$nsisDir/Stubs/lzma_solid-x86-unicode
  for dict in 8 64; do
    cat >"$work/nsis$dict.nsi" <<EOF
Unicode true
$target
SetCompressor /SOLID lzma
SetCompressorDictSize $dict
Name "Payload"
OutFile "$work/nsis$dict.exe"
InstallDir "\$PROGRAMFILES64\\Payload"
RequestExecutionLevel user
Section
  SetOutPath "\$INSTDIR"
  File /r "$payload/*"
SectionEnd
EOF
    start=$(now)
    makensis -V1 "$work/nsis$dict.nsi" >/dev/null
    end=$(now)
    packing=$(seconds $((end - start)))
    wine=$(time_runs wine_install_nsis "$work/nsis$dict.exe")
    printf '%-38s %12s %9ss %13ss %14s\n' "NSIS, solid LZMA, $dict MB dictionary" \
      "$(commas "$(bytes "$work/nsis$dict.exe")")" "$packing" "$wine" "-"
  done
else
  echo "NSIS: makensis is not installed (Debian package nsis): its rows are left out"
fi

# ---- Ours -------------------------------------------------------------------------------------
# label|kovpack options (the default threads: the processors)
OURS="ours, default (best, solid)|
ours, --method ppm (smallest)|--method ppm
ours, --method lz|--method lz
ours, --method ppm --no-solid|--method ppm --no-solid
ours, --method stored|--method stored"
echo "$OURS" | while IFS='|' read -r label options; do
  name=$(echo "$label" | tr -c 'a-z0-9\n' '_')
  start=$(now)
  # shellcheck disable=SC2086
  "$kovpack" create --quiet "$work/$name.kov" $options "$payload"
  end=$(now)
  packing=$(seconds $((end - start)))
  cat "$winModule" "$work/$name.kov" >"$work/$name.exe"
  cat "$linuxModule" "$work/$name.kov" >"$work/$name"
  chmod +x "$work/$name"
  wine=$(time_runs wine_install_ours "$work/$name.exe")
  native=$(time_runs native_install "$work/$name")
  printf '%-38s %12s %9ss %13ss %13ss\n' "$label" "$(commas "$(bytes "$work/$name.exe")")" "$packing" "$wine" "$native"
done
echo "load after: $(load)"
echo "(sizes with the win64 module; the Linux installers carry the same archive after build/native/zendor-sfx)"

# ---- Packing on 1 and 2 threads -----------------------------------------------------------------
if [ "$threadRows" != 0 ]; then
  echo
  echo "packing time by threads (load before: $(load))"
  for method in best ppm; do
    line="  --method $method:"
    for threads in 1 2; do
      start=$(now)
      "$kovpack" create --quiet "$work/threads.kov" --method "$method" --threads "$threads" "$payload"
      end=$(now)
      line="$line  $threads thread(s) $(seconds $((end - start))) s ($(commas "$(bytes "$work/threads.kov")") bytes)"
    done
    echo "$line"
  done
  echo "load after: $(load)"
fi

# ---- The default installer against whole decompressor processes ----------------------------------
echo
echo "default installer natively against whole processes, median of $runs (load before: $(load))"
tar -C "$payload" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf "$work/payload.tar" .
gzip -9 -c "$work/payload.tar" >"$work/payload.tar.gz"
zstd -q -19 -f "$work/payload.tar" -o "$work/payload.tar.zst"
xz -9 -T1 -c "$work/payload.tar" >"$work/payload.tar.xz"
tar_into_dest() { mkdir -p "$dest" && tar -C "$dest" -xf "$@"; }
# median_to_null TOOL FILE: the median wall time of TOOL -d -c FILE >/dev/null.
median_to_null() {
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$1" -d -c "$2" >/dev/null
    end=$(now)
    echo $((end - start))
  done | median
}
printf '%-34s %12s %14s %16s\n' "" bytes "to /dev/null" "tar -x (files)"
defaultName=$(echo "ours, default (best, solid)" | tr -c 'a-z0-9\n' '_')
printf '%-34s %12s %14s %15ss\n' "ours, default (Linux module)" "$(commas "$(bytes "$work/$defaultName")")" "-" \
  "$(time_runs native_install "$work/$defaultName")"
for tool in gzip zstd xz; do
  case $tool in gzip) file=payload.tar.gz; untar=-z;; zstd) file=payload.tar.zst; untar=--zstd;; xz) file=payload.tar.xz; untar=-J;; esac
  null=$(median_to_null "$tool" "$work/$file")
  printf '%-34s %12s %13ss %15ss\n' "$tool -d ($file)" "$(commas "$(bytes "$work/$file")")" "$(seconds "$null")" \
    "$(time_runs tar_into_dest "$work/$file" $untar)"
done
echo "load after: $(load)"

# ---- Stubs ------------------------------------------------------------------------------------------
echo
echo "stubs:"
echo "  ours, win64 (build/win64/zendor-sfx.exe): $(commas "$(bytes "$winModule")") bytes"
[ -f "$root/build/win32/zendor-sfx.exe" ] && echo "  ours, win32 (build/win32/zendor-sfx.exe): $(commas "$(bytes "$root/build/win32/zendor-sfx.exe")") bytes"
echo "  ours, Linux (build/native/zendor-sfx): $(commas "$(bytes "$linuxModule")") bytes"
if command -v makensis >/dev/null 2>&1; then
  echo "  NSIS ($(basename "$nsisStub")): $(commas "$(bytes "$nsisStub")") bytes"
fi
