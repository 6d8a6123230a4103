#!/bin/bash
# What a salt per file costs an installation: the key derivation (262,144 SHA-1
# steps) runs once per file instead of once per archive.
#   bench/salts.sh [FILES] [PASSWORD]     (default 100 files of 1 KiB, "pa55word")
# Packs FILES small files with kovpack --password twice, with a salt per file
# (the default) and with --shared-salt, into an installer of the Linux module
# and one of the Windows module, and times each install (-s1 -p -d...): the
# Linux module natively, the Windows module (build/win64/zendor-sfx.exe) under
# wine64. Best of three runs by processor time (the Wine figure counts the
# wine64 process that runs the module, not wineserver) and by wall time. Prints
# the cost per file of the per-file salts, and what packing costs the same way.
# Needs the native and win64 builds; skips the Windows column without Wine.
set -eu
cd "$(dirname "$0")/.."
files=${1:-100}
password=${2:-pa55word}
module=build/native/zendor-sfx
windows_module=build/win64/zendor-sfx.exe
kovpack=build/native/kovpack
work=$PWD/build/native/bench/salts
for tool in "$module" "$kovpack"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset native first" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/corpus"
for ((i = 0; i < files; i++)); do head -c 1024 /dev/urandom >"$work/corpus/file$i.bin"; done

. bench/timing.sh

# pack NAME MODULE [OPTIONS...]: an installer, with the processor time packing took.
pack() {
  local name=$1 sfx=$2 TIMEFORMAT='%U %S' user system
  shift 2
  read -r user system < <({ time "$kovpack" create --quiet --method stored --password "$password" --sfx "$sfx" "$@" \
    "$work/$name" "$work/corpus" >/dev/null 2>&1; } 2>&1)
  chmod +x "$work/$name"
  echo "$user + $system" | bc -l
}

per_file_ms() { echo "scale=2; ($1 - $2) * 1000 / $files" | bc -l; }

pack_each=$(pack native-each "$module")
pack_shared=$(pack native-shared "$module" --shared-salt)
read -r each_wall each_cpu <<<"$(best_of 3 "$work/native-each" -s1 "-p$password" "-d$work/out")"
read -r shared_wall shared_cpu <<<"$(best_of 3 "$work/native-shared" -s1 "-p$password" "-d$work/out")"

echo "$files files of 1 KiB, stored, password of ${#password} characters; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '                              salt per file     shared salt     per file\n'
printf 'Linux module, processor time: %8.3f s      %8.3f s      %6s ms\n' "$each_cpu" "$shared_cpu" "$(per_file_ms "$each_cpu" "$shared_cpu")"
printf 'Linux module, wall time:      %8.3f s      %8.3f s      %6s ms\n' "$each_wall" "$shared_wall" "$(per_file_ms "$each_wall" "$shared_wall")"

if [ -f "$windows_module" ] && [ -x /usr/lib/wine/wine64 ]; then
  . tests/wine/wine_session.sh
  wine_session_start >/dev/null
  pack windows-each.exe "$windows_module" >/dev/null
  pack windows-shared.exe "$windows_module" --shared-salt >/dev/null
  destination=$(wine_path "$work/out")
  read -r win_each_wall win_each_cpu <<<"$(best_of 3 "$WINE64" "$work/windows-each.exe" -s1 "-p$password" "-d$destination")"
  read -r win_shared_wall win_shared_cpu <<<"$(best_of 3 "$WINE64" "$work/windows-shared.exe" -s1 "-p$password" "-d$destination")"
  printf 'Windows module under wine64,\n'
  printf '  processor time:             %8.3f s      %8.3f s      %6s ms\n' "$win_each_cpu" "$win_shared_cpu" \
    "$(per_file_ms "$win_each_cpu" "$win_shared_cpu")"
  printf '  wall time:                  %8.3f s      %8.3f s      %6s ms\n' "$win_each_wall" "$win_shared_wall" \
    "$(per_file_ms "$win_each_wall" "$win_shared_wall")"
else
  echo "Windows module under wine64: not measured ($windows_module or wine64 missing)"
fi
printf 'kovpack create, processor time: %.3f s with a salt per file, %.3f s shared (%s ms per file)\n' \
  "$pack_each" "$pack_shared" "$(per_file_ms "$pack_each" "$pack_shared")"
rm -rf "$work/out"
