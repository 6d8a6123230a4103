#!/bin/sh
# Compression benchmark: our codecs against gzip, zstd, xz and bzip2 on one
# corpus (bench/corpus.sh): packed sizes, decoding speed, packing speed per LZ
# level, and the PPM model on the text part with the decoder's peak memory.
#
#   bench/compression.sh [BUILD_DIR]      (default build/native; RUNS=N decodes, default 3)
#
# Decoding is timed three ways, side by side:
#   - our decoders in process (bench_lz, bench_ppm: a packed buffer in memory
#     decoded into an output buffer, with the module's CRC-32);
#   - zlib, libzstd, liblzma and libbz2 in process on the same kind of buffers
#     (bench/reference_*.cpp, each with its format's own check), built when the
#     Debian -dev packages are installed;
#   - gzip -d, zstd -d, xz -d and bzip2 -d as processes through a pipe to
#     /dev/null (start-up and I/O included, as a user runs them).
# When build/win64 holds the Windows build of the benchmark programs and
# wine64 is installed, the decoders that build for Windows (ours and zlib) are
# timed again under wine64 on the same packed data: the "wine64" columns.
#
# Our codecs are the lines of OURS below: "label|program|arguments|folder", the
# folder (below the work folder) keeping the row's packed streams. Each
# program (a bench/*.cpp) takes its arguments and the corpus files and prints
# one line per file: "file original-bytes packed-bytes encode-MB/s decode-MB/s"
# (MB = 10^6 bytes of original data; decode is the best of --runs runs).
# Add a line to compare another codec of ours.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
win64=${WIN64_BUILD:-$root/build/win64}
wine=${WINE64:-/usr/lib/wine/wine64}
runs=${RUNS:-3}
corpus=$build/bench/corpus
files="text.tar code.tar random.bin"

# kovpack's PPM settings (tools/kovpack/mixed_encoder.cpp): SmallestPpmOptions
# for "ppm" (the smallest output), DefaultPpmOptions for "best" (PPM where it is
# worth its decoding).
PPM_ARGS="--order 31 --mem 128 --match 192 --run 64"
PPM_BEST_ARGS="--order 10 --mem 8 --match 192 --run 64"
OURS="LZ best|bench_lz|--level 5|lz
PPM ppm|bench_ppm|$PPM_ARGS|ppm
PPM best|bench_ppm|$PPM_BEST_ARGS|ppm-best"
# label|program (built when its library is found)
LIBRARIES="zlib|bench_reference_zlib
libzstd|bench_reference_zstd
liblzma|bench_reference_lzma
libbz2|bench_reference_bzip2"
LEVELS="1 2 3 4 5"

cmake --build "$build" --target bench_lz bench_ppm >/dev/null
for program in $(echo "$LIBRARIES" | cut -d'|' -f2); do
  cmake --build "$build" --target "$program" >/dev/null 2>&1 || true
done
"$root/bench/corpus.sh" "$corpus" >/dev/null
work=$(mktemp -d)
wine_prefix=
cleanup() {
  if [ -n "$wine_prefix" ]; then WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s%N; }
# best_seconds N COMMAND...: the shortest wall time of N runs, output discarded.
best_seconds() {
  n=$1; shift; best=
  i=0
  while [ $i -lt "$n" ]; do
    start=$(now); "$@" >/dev/null; end=$(now)
    t=$((end - start)); if [ -z "$best" ] || [ $t -lt "$best" ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}
mbps() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", (ns > 0 ? b / 1e6 / (ns / 1e9) : 0) }'; }
pct() { awk -v p="$1" -v o="$2" 'BEGIN { printf "%.2f%%", 100 * p / o }'; }

# Reference tools: packed sizes and decoding times.
for f in $files; do
  size=$(stat -c %s "$corpus/$f")
  echo "$f $size" >> "$work/sizes"
  gzip -9 -c "$corpus/$f" > "$work/$f.gz"
  zstd -q -19 -c "$corpus/$f" > "$work/$f.zst"
  xz -9 -c "$corpus/$f" > "$work/$f.xz"
  bzip2 -9 -c "$corpus/$f" > "$work/$f.bz2"
  for tool in gz zst xz bz2; do
    case $tool in gz) cmd="gzip -d -c";; zst) cmd="zstd -q -d -c";; xz) cmd="xz -d -c";; bz2) cmd="bzip2 -d -c";; esac
    ns=$(best_seconds "$runs" $cmd "$work/$f.$tool")
    echo "$f $tool $(stat -c %s "$work/$f.$tool") $ns" >> "$work/reference"
  done
done

# Our codecs (packed streams kept for the Windows build), then the libraries.
# Lines of $work/ours and $work/libraries: label|file|original|packed|encode|decode
echo "$OURS" | while IFS='|' read -r label program args folder; do
  mkdir -p "$work/$folder"
  for f in $files; do
    # shellcheck disable=SC2086
    "$build/bench/$program" $args --runs "$runs" --write-packed "$work/$folder" "$corpus/$f" |
      awk -v l="$label" -v f="$f" '{ print l "|" f "|" $2 "|" $3 "|" $4 "|" $5 }' >> "$work/ours"
  done
done
: > "$work/libraries"
echo "$LIBRARIES" | while IFS='|' read -r label program; do
  [ -x "$build/bench/$program" ] || continue
  for f in $files; do
    "$build/bench/$program" --runs "$runs" "$corpus/$f" |
      awk -v l="$label" -v f="$f" '{ print l "|" f "|" $2 "|" $3 "|" $4 "|" $5 }' >> "$work/libraries"
  done
done

# The Windows build under wine64: a fresh prefix for this run, one wineserver.
# Lines of $work/windows: label|file|decode
: > "$work/windows"
if [ -x "$wine" ] && [ -f "$win64/bench/bench_lz.exe" ] && [ -f "$win64/bench/bench_ppm.exe" ]; then
  wine_prefix=$work/wine-prefix
  export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEARCH=win64
  mkdir -p "$wine_prefix"
  /usr/lib/wine/wineserver -p
  "$wine" wineboot -i >/dev/null 2>&1 || true
  winpath() { echo "Z:$1" | tr '/' '\\'; }
  echo "$OURS" | while IFS='|' read -r label program args folder; do
    for f in $files; do
      packed=$(ls "$work/$folder/$f".*)
      "$wine" "$win64/bench/$program.exe" --runs "$runs" --decode-only "$(winpath "$packed")" "$(winpath "$corpus/$f")" |
        tr -d '\r' | awk -v l="$label" -v f="$f" '{ print l "|" f "|" $5 }' >> "$work/windows"
    done
  done
  echo "$LIBRARIES" | while IFS='|' read -r label program; do
    [ -f "$win64/bench/$program.exe" ] || continue
    for f in $files; do
      "$wine" "$win64/bench/$program.exe" --runs "$runs" "$(winpath "$corpus/$f")" |
        tr -d '\r' | awk -v l="$label" -v f="$f" '{ print l "|" f "|" $5 }' >> "$work/windows"
    done
  done
  windows=yes
else
  windows=
  echo "(no wine64 columns: build the win64 preset and install wine64 for them)"
fi

ref() { awk -v f="$1" -v t="$2" -v c="$3" '$1 == f && $2 == t { print $c }' "$work/reference"; }

echo "== Packed size (bytes, % of original) =="
printf "%-11s %10s" file original
echo "$OURS" | while IFS='|' read -r label program args folder; do printf " %20s" "$label"; done
printf " %20s %20s %20s %20s\n" "gzip -9" "zstd -19" "xz -9" "bzip2 -9"
for f in $files; do
  size=$(awk -v f="$f" '$1 == f { print $2 }' "$work/sizes")
  printf "%-11s %10s" "$f" "$size"
  awk -F'|' -v f="$f" '$2 == f { printf " %10s %9.2f%%", $4, 100 * $4 / $3 }' "$work/ours"
  for tool in gz zst xz bz2; do p=$(ref "$f" $tool 3); printf " %10s %9s" "$p" "$(pct "$p" "$size")"; done
  echo
done
total=$(awk '{ s += $2 } END { print s }' "$work/sizes")
printf "%-11s %10s" all "$total"
echo "$OURS" | while IFS='|' read -r label program args folder; do
  awk -F'|' -v l="$label" '$1 == l { p += $4 } END { printf " %10d %9.2f%%", p, 100 * p / '"$total"' }' "$work/ours"
done
for tool in gz zst xz bz2; do p=$(awk -v t=$tool '$2 == t { s += $3 } END { print s }' "$work/reference"); printf " %10s %9s" "$p" "$(pct "$p" "$total")"; done
echo

echo
echo "== Decoding speed (MB/s of output, best of $runs) =="
echo "in process: a packed buffer in memory decoded into an output buffer; process: the tool through a pipe to /dev/null"
printf "%-28s" decoder
for f in $files; do
  printf " %11s" "$f"
  if [ -n "$windows" ]; then printf " %8s" "wine64"; fi
done
echo
# row LABEL SOURCE: one decoder's figures, natively and under wine64.
row() {
  for f in $files; do
    printf " %11s" "$(awk -F'|' -v l="$1" -v f="$f" '$1 == l && $2 == f { print $6 }' "$work/$2")"
    if [ -n "$windows" ]; then
      w=$(awk -F'|' -v l="$1" -v f="$f" '$1 == l && $2 == f { print $3 }' "$work/windows")
      printf " %8s" "${w:--}"
    fi
  done
  echo
}
echo "$OURS" | while IFS='|' read -r label program args folder; do printf "%-28s" "$label (in process)"; row "$label" ours; done
echo "$LIBRARIES" | while IFS='|' read -r label program; do
  grep -q "^$label|" "$work/libraries" || continue
  printf "%-28s" "$label (in process)"; row "$label" libraries
done
for tool in gz zst xz bz2; do
  case $tool in gz) label="gzip -d";; zst) label="zstd -d";; xz) label="xz -d";; bz2) label="bzip2 -d";; esac
  printf "%-28s" "$label (process)"
  for f in $files; do
    size=$(awk -v f="$f" '$1 == f { print $2 }' "$work/sizes")
    printf " %11s" "$(mbps "$size" "$(ref "$f" $tool 4)")"
    if [ -n "$windows" ]; then printf " %8s" "-"; fi
  done
  echo
done

echo
echo "== Packing speed per LZ level (whole corpus) =="
printf "%-6s %12s %10s %10s\n" level packed "% of orig" "MB/s"
for level in $LEVELS; do
  "$build/bench/bench_lz" --level "$level" --runs 1 $(for f in $files; do echo "$corpus/$f"; done) > "$work/level$level"
  awk -v l="$level" '{ o += $2; p += $3; s += $2 / 1e6 / $4 } END { printf "%-6s %12d %9.2f%% %10.2f\n", l, p, 100 * p / o, o / 1e6 / s }' "$work/level$level"
done

echo
echo "== PPM on the text part (text.tar): size, decoding, peak memory of the decoding process =="
# The module's decoder in bench_ppm --count-only: the 4 MiB window, the model's
# memory (the row's --mem) and the process's own, measured as the peak resident size.
size=$(awk '$1 == "text.tar" { print $2 }' "$work/sizes")
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
printf "%-10s %12s %10s %12s %16s\n" coder packed "% of orig" "decode MB/s" "peak memory KiB"
echo "$OURS" | grep '|bench_ppm|' | while IFS='|' read -r label program args folder; do
  awk -F'|' -v l="$label" '$1 == l && $2 == "text.tar" { printf "%-10s %12s %9.2f%% %12s", l, $4, 100 * $4 / $3, $6 }' "$work/ours"
  printf " %16s\n" "$(peak "$build/bench/bench_ppm" --count-only "$work/$folder/text.tar.ppm" "$size")"
done
for tool in xz bz2; do
  case $tool in xz) label="xz -9"; cmd="xz -d -c";; bz2) label="bzip2 -9"; cmd="bzip2 -d -c";; esac
  p=$(ref text.tar $tool 3)
  printf "%-10s %12s %10s %12s %16s\n" "$label" "$p" "$(pct "$p" "$size")" "$(mbps "$size" "$(ref text.tar $tool 4)")" \
    "$(peak $cmd "$work/text.tar.$tool")"
done
