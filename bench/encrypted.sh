#!/bin/bash
# What decryption costs an installation:
#   bench/encrypted.sh [MEGABYTES]       (default 200)
# Packs a corpus of Wine's x86-64 DLLs (up to MEGABYTES) stored into two
# installers with kovpack, one plain and one with its files encrypted, and times
# the module installing each silently (build/native/zendor-sfx -s1 -d..., the
# encrypted one with -p). Each is run five times; the best run counts. Prints
# MB/s by wall time and by processor time, and the processor time that
# decryption adds per 100 MB. Needs the native build.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-200}
module=build/native/zendor-sfx
kovpack=build/native/kovpack
work=build/native/bench/encrypted
password='bench password'
for tool in "$module" "$kovpack"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset native first" >&2; exit 1; }
done

corpus=$work/corpus
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  total=0
  for dll in $(find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -name '*.dll' | LC_ALL=C sort); do
    size=$(stat -c %s "$dll")
    [ $((total + size)) -gt $((megabytes * 1000000)) ] && break
    cp "$dll" "$corpus/"
    total=$((total + size))
  done
fi
bytes=$(du -sb --apparent-size "$corpus" | cut -f1)
files=$(find "$corpus" -type f | wc -l)

"$kovpack" create "$work/plain" --method stored --sfx "$module" "$corpus" >/dev/null 2>&1
"$kovpack" create "$work/encrypted" --method stored --password "$password" --sfx "$module" "$corpus" >/dev/null 2>&1
chmod +x "$work/plain" "$work/encrypted"

. bench/timing.sh

read -r plain_wall plain_cpu <<<"$(best_of 5 "$work/plain" -s1 "-d$PWD/$work/out")"
[ -z "$(diff -r "$corpus" "$work/out")" ] || { echo "the plain install differs from the corpus" >&2; exit 1; }
read -r enc_wall enc_cpu <<<"$(best_of 5 "$work/encrypted" -s1 "-p$password" "-d$PWD/$work/out")"
[ -z "$(diff -r "$corpus" "$work/out")" ] || { echo "the encrypted install differs from the corpus" >&2; exit 1; }
rm -rf "$work/out"

echo "corpus: $files files, $((bytes / 1000000)) MB (Wine DLLs), stored; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '                      by wall time           by processor time\n'
printf 'plain install:        %7.1f MB/s (%.3f s)  %7.1f MB/s (%.3f s)\n' \
  "$(rate "$plain_wall")" "$plain_wall" "$(rate "$plain_cpu")" "$plain_cpu"
printf 'encrypted install:    %7.1f MB/s (%.3f s)  %7.1f MB/s (%.3f s)\n' \
  "$(rate "$enc_wall")" "$enc_wall" "$(rate "$enc_cpu")" "$enc_cpu"
printf 'decryption adds %.3f s of processor time per 100 MB (one key derivation included)\n' \
  "$(echo "($enc_cpu - $plain_cpu) * 100000000 / $bytes" | bc -l)"
