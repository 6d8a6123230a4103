#!/bin/bash
# Silent installs of one payload, the Linux module natively against the Windows
# module under wine64, for each packing method, and an NSIS installer of the
# same payload under wine64 when makensis is installed.
#   bench/silent_install.sh [METHOD...]
# METHOD is a kovpack method with an optional "-solid" suffix, or "start-up": a
# one-byte file, the cost of a run before any payload (default: start-up stored
# lz lz-solid ppm ppm-solid best best-solid). The payload is the one the installer
# tables use: Wine's x86-64 DLLs in name order up to 30,000,000 bytes, then the
# MinGW-w64 headers (with their subfolders, in path order) up to 15,000,000
# bytes, each file taken when it still fits. Each method is packed once into a
# plain archive (kept in the scratch folder for later runs); an installer is a
# module with that archive appended, so that two builds of the module can be
# compared on the same bytes.
# Environment:
#   RUNS=N           installs per figure (default 5); the median wall time is shown
#   MODULES=FOLDER   take zendor-sfx and zendor-sfx.exe from FOLDER instead of
#                    build/native and build/win64
#   HEADERS_ONLY=1   the headers part of the payload alone (15 MB of text)
#   NSIS=0           leave out the NSIS row
# Every run installs silently (-s1 -d... and NSIS's /S /D=...) into a fresh
# folder; the Wine runs share one warm prefix. Each figure is the median wall
# time with the range of the runs, and the median processor time (user + system)
# of the installer's processes, for Wine with the wineserver's share added: on
# a busy machine wall time grows with the load, processor time hardly. Prints
# the load average before and after.
set -eu
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
kovpack=build/native/kovpack
linux_module=${MODULES:-build/native}/zendor-sfx
windows_module=${MODULES:-build/win64}/zendor-sfx.exe
dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
headers=/usr/share/mingw-w64/include
work=$PWD/build/native/bench/silent-install
payload=$work/payload${HEADERS_ONLY:+-headers}
methods=${*:-start-up stored lz lz-solid ppm ppm-solid best best-solid}
for tool in "$kovpack" "$linux_module"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset native first" >&2; exit 1; }
done
[ -d "$dlls" ] && [ -d "$headers" ] || { echo "the payload needs $dlls and $headers" >&2; exit 1; }

# take_files FOLDER LIMIT TARGET: files below FOLDER in path order, each copied
# (with its folders and times) while the total stays within LIMIT bytes.
take_files() {
  local from=$1 limit=$2 to=$3 total=0 size name
  while IFS= read -r -d '' name; do
    size=$(stat -c %s "$from/$name")
    [ $((total + size)) -le "$limit" ] || continue
    total=$((total + size))
    mkdir -p "$to/$(dirname "$name")"
    cp -p "$from/$name" "$to/$name"
  done < <(cd "$from" && find . -type f -printf '%P\0' | LC_ALL=C sort -z)
}

if [ ! -d "$payload" ]; then
  rm -rf "$work/archives${HEADERS_ONLY:+-headers}"
  [ -n "${HEADERS_ONLY:-}" ] || take_files "$dlls" 30000000 "$payload.new/dlls"
  take_files "$headers" 15000000 "$payload.new/include"
  mv "$payload.new" "$payload"
fi
archives=$work/archives${HEADERS_ONLY:+-headers}
mkdir -p "$archives"

# The method "start-up" is a stored archive of one 1-byte file: what a run costs
# before any payload (for Wine, starting a Windows process in a warm prefix).
tiny=$work/tiny-payload
mkdir -p "$tiny"
[ -f "$tiny/byte" ] || printf x >"$tiny/byte"

# source METHOD: the payload folder METHOD installs.
source_of() { if [ "$1" = start-up ]; then echo "$tiny"; else echo "$payload"; fi; }

# archive METHOD: the plain archive of the payload with METHOD, packed once.
archive() {
  local method=${1%-solid} file="$archives/$1.kov" solid=()
  [ "$method" = "$1" ] || solid=(--solid)
  [ "$1" != start-up ] || method=stored
  if [ ! -f "$file" ]; then
    "$kovpack" create "$file.new" --quiet --method "$method" "${solid[@]}" "$(source_of "$1")" >&2
    mv "$file.new" "$file"
  fi
  echo "$file"
}

# The processor time (user + system, in clock ticks) the wineserver of this
# prefix has used so far; 0 without one. The Windows module's file and window
# calls are largely the server's work, so a Wine figure without it flatters.
wineserver_ticks() {
  local pid total=0
  for pid in $(pgrep -x 'wineserver(64)?'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=${WINEPREFIX:-}" || continue
    total=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  done
  echo "$total"
}

# median_run COMMAND...: "WALL (MIN-MAX) CPU", the median wall time of RUNS runs
# with their range and the median processor time, each run into a fresh
# $work/out; a run that does not end with exit code 0 stops the benchmark.
median_run() {
  local walls=() cpus=() i out before after ticks
  ticks=$(getconf CLK_TCK)
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    sync
    before=$(wineserver_ticks)
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/run.log" 2>&1 || { echo "exit code $? from: $*" >&2; return 1; }
    after=$(wineserver_ticks)
    read -r out user system <"$work/time"
    walls+=("$out")
    cpus+=("$(printf '%.2f' "$(echo "$user + $system + ($after - $before) / $ticks" | bc -l)")")
  done
  local sorted=($(printf '%s\n' "${walls[@]}" | sort -g))
  local median=$(((runs + 1) / 2))
  printf '%s (%s-%s) %s\n' "${sorted[median - 1]}" "${sorted[0]}" "${sorted[runs - 1]}" \
    "$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "${median}p")"
}

wine_ready=""
if [ -f "$windows_module" ] && [ -x /usr/lib/wine/wine64 ]; then
  . tests/wine/wine_session.sh
  wine_session_start >/dev/null
  wine_ready=1
fi

echo "payload: $(find "$payload" -type f | wc -l) files, $(find "$payload" -type f -printf "%s\n" | paste -sd+ | bc) bytes; $runs runs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "wall: median (fastest-slowest) in seconds; cpu: median user + system seconds (Wine: with the wineserver's)"
printf '%-12s %10s | %-22s %6s | %-22s %6s | %5s %5s\n' method archive "Linux wall" cpu "wine64 wall" cpu ratio "cpu"
for method in $methods; do
  kov=$(archive "$method")
  cat "$linux_module" "$kov" >"$work/setup"
  chmod +x "$work/setup"
  read -r linux linuxRange linuxCpu < <(median_run "$work/setup" -s1 "-d$work/out")
  diff -rq "$(source_of "$method")" "$work/out" >/dev/null || { echo "Linux install of $method differs" >&2; exit 1; }
  windows=- windowsRange="" windowsCpu=- ratio=- cpuRatio=-
  if [ -n "$wine_ready" ]; then
    cat "$windows_module" "$kov" >"$work/setup.exe"
    read -r windows windowsRange windowsCpu < <(median_run "$WINE64" "$work/setup.exe" -s1 "-d$(wine_path "$work/out")")
    diff -rq "$(source_of "$method")" "$work/out" >/dev/null || { echo "Windows install of $method differs" >&2; exit 1; }
    ratio=$(printf '%.2f' "$(echo "$windows / $linux" | bc -l)")
    [ "$linuxCpu" = 0.00 ] || cpuRatio=$(printf '%.2f' "$(echo "$windowsCpu / $linuxCpu" | bc -l)")
  fi
  printf '%-12s %10s | %-22s %6s | %-22s %6s | %5s %5s\n' "$method" "$(stat -c %s "$kov")" "$linux $linuxRange" \
    "$linuxCpu" "$windows $windowsRange" "$windowsCpu" "$ratio" "$cpuRatio"
done

# NSIS, solid LZMA (its default 8 MB dictionary), built once from
# bench/silent_install.nsi with the 64-bit Unicode stub, of the payload and of
# the one-byte start-up payload.
if [ -n "$wine_ready" ] && [ "${NSIS:-1}" != 0 ]; then
  if command -v makensis >/dev/null 2>&1; then
    for row in nsis-start-up nsis-solid; do
      from=$payload
      [ "$row" = nsis-solid ] || from=$tiny
      nsis=$archives/$row.exe
      if [ ! -f "$nsis" ]; then
        makensis -V1 "-DPAYLOAD=$from" "-DOUTPUT=$nsis.new" bench/silent_install.nsi >&2
        mv "$nsis.new" "$nsis"
      fi
      read -r wall range cpu < <(median_run "$WINE64" "$nsis" /S "/D=$(wine_path "$work/out")")
      diff -rq "$from" "$work/out" >/dev/null || { echo "the NSIS install ($row) differs" >&2; exit 1; }
      printf '%-12s %10s | %-22s %6s | %-22s %6s |\n' "$row" "$(stat -c %s "$nsis")" - - "$wall $range" "$cpu"
    done
  else
    echo "NSIS: makensis is not installed (Debian package nsis): its rows are left out"
  fi
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/out" "$work/setup" "$work/setup.exe" "$work/time"
