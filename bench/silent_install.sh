#!/bin/bash
# Silent installs of one payload, the Linux module natively against the Windows
# module under wine64, for each packing method.
#   bench/silent_install.sh [METHOD...]
# METHOD is a kovpack method with an optional "-solid" suffix (default: stored
# lz-solid ppm-solid best-solid best). The payload is the one the installer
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
# Every run installs silently (-s1 -d...) into a fresh folder; the Wine runs
# share one warm prefix. Prints the load average before and after.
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
methods=${*:-stored lz-solid ppm-solid best-solid best}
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

# archive METHOD: the plain archive of the payload with METHOD, packed once.
archive() {
  local method=${1%-solid} file="$archives/$1.kov" solid=()
  [ "$method" = "$1" ] || solid=(--solid)
  if [ ! -f "$file" ]; then
    "$kovpack" create "$file.new" --quiet --method "$method" "${solid[@]}" "$payload" >&2
    mv "$file.new" "$file"
  fi
  echo "$file"
}

# median_wall COMMAND...: the median wall time of RUNS runs, each into a fresh
# $work/out; a run that does not end with exit code 0 stops the benchmark.
median_wall() {
  local times=() i wall TIMEFORMAT='%R'
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    sync
    wall=$({ time "$@" >"$work/run.log" 2>&1; } 2>&1) || { echo "exit code $? from: $*" >&2; return 1; }
    times+=("$wall")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

wine_ready=""
if [ -f "$windows_module" ] && [ -x /usr/lib/wine/wine64 ]; then
  . tests/wine/wine_session.sh
  wine_session_start >/dev/null
  wine_ready=1
fi

echo "payload: $(find "$payload" -type f | wc -l) files, $(find "$payload" -type f -printf "%s\n" | paste -sd+ | bc) bytes; $runs runs, median wall time"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %12s %12s %12s %7s\n' method archive Linux wine64 ratio
for method in $methods; do
  kov=$(archive "$method")
  cat "$linux_module" "$kov" >"$work/setup"
  chmod +x "$work/setup"
  linux=$(median_wall "$work/setup" -s1 "-d$work/out")
  diff -rq "$payload" "$work/out" >/dev/null || { echo "Linux install of $method differs" >&2; exit 1; }
  windows=-
  ratio=-
  if [ -n "$wine_ready" ]; then
    cat "$windows_module" "$kov" >"$work/setup.exe"
    windows=$(median_wall "$WINE64" "$work/setup.exe" -s1 "-d$(wine_path "$work/out")")
    diff -rq "$payload" "$work/out" >/dev/null || { echo "Windows install of $method differs" >&2; exit 1; }
    ratio=$(echo "scale=2; $windows / $linux" | bc -l)
  fi
  printf '%-12s %12s %11ss %11ss %7s\n' "$method" "$(stat -c %s "$kov")" "$linux" "$windows" "$ratio"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/out" "$work/setup" "$work/setup.exe"
