#!/bin/bash
# Stored extraction against cp:
#   bench/stored.sh [MEGABYTES]       (default 200)
#   MODULE=other/zendor-sfx bench/stored.sh   (another build of the module, to compare)
# Builds a corpus of real files (the MinGW-w64 headers and Wine's x86-64 DLLs,
# up to MEGABYTES in all), packs it stored into an installer with kovpack, and
# times the module installing it silently (build/native/zendor-sfx -s1 -d...)
# against `cp -r` of the same folder. Each is run three times; the best run
# counts. Prints MB/s for both, by wall time and by processor time, and their
# ratios. Needs the native build.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-200}
module=${MODULE:-build/native/zendor-sfx}
kovpack=build/native/kovpack
work=build/native/bench/stored
for tool in "$module" "$kovpack"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset native first" >&2; exit 1; }
done

corpus=$work/corpus
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus/dlls"
  headers=/usr/share/mingw-w64/include
  [ -d "$headers" ] || headers=/usr/x86_64-w64-mingw32/include
  cp -r "$headers" "$corpus/headers"
  limit=$((megabytes * 1000000 - $(du -sb "$corpus" | cut -f1)))
  total=0
  for dll in $(find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -name '*.dll' | LC_ALL=C sort); do
    size=$(stat -c %s "$dll")
    [ $((total + size)) -gt "$limit" ] && break
    cp "$dll" "$corpus/dlls/"
    total=$((total + size))
  done
fi
bytes=$(du -sb --apparent-size "$corpus" | cut -f1)
files=$(find "$corpus" -type f | wc -l)

installer=$work/setup
"$kovpack" create "$installer" --method stored --sfx "$module" "$corpus" >/dev/null 2>&1
chmod +x "$installer"

. bench/timing.sh

read -r module_wall module_cpu <<<"$(best_of 3 "$installer" -s1 "-d$PWD/$work/out")"
[ -z "$(diff -r "$corpus" "$work/out")" ] || { echo "the installed tree differs from the corpus" >&2; exit 1; }
read -r cp_wall cp_cpu <<<"$(best_of 3 cp -r "$corpus" "$work/out")"
rm -rf "$work/out"

echo "corpus: $files files, $((bytes / 1000000)) MB (MinGW-w64 headers, Wine DLLs); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '                          by wall time           by processor time\n'
printf 'module stored extraction: %7.1f MB/s (%.3f s)  %7.1f MB/s (%.3f s)\n' \
  "$(rate "$module_wall")" "$module_wall" "$(rate "$module_cpu")" "$module_cpu"
printf 'cp -r:                    %7.1f MB/s (%.3f s)  %7.1f MB/s (%.3f s)\n' \
  "$(rate "$cp_wall")" "$cp_wall" "$(rate "$cp_cpu")" "$cp_cpu"
printf 'ratio module / cp:        %7.2f                 %7.2f\n' \
  "$(echo "$cp_wall / $module_wall" | bc -l)" "$(echo "$cp_cpu / $module_cpu" | bc -l)"
