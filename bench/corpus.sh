#!/bin/sh
# Builds the benchmark corpus in the directory given (default build/native/bench/corpus):
#   text.tar   C headers of the MinGW-w64 toolchain (about 16 MB)
#   code.tar   x86-64 Windows DLLs of Wine (about 16 MB)
#   random.bin 4 MB from /dev/urandom (incompressible)
# The selection is deterministic: files in name order until the size is reached.
set -eu
out=${1:-build/native/bench/corpus}
mkdir -p "$out"

# pick DIR PATTERN LIMIT_BYTES MAX_FILE_BYTES: relative names in sorted order.
pick() {
  (cd "$1" && find . -type f -name "$2" -size -"$4"c | LC_ALL=C sort) |
    (total=0; while read -r f; do
      size=$(stat -c %s "$1/$f")
      [ $((total + size)) -gt "$3" ] && continue
      total=$((total + size)); echo "$f"
    done)
}

make_tar() { # DIR LIST TAR
  tar -C "$1" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf "$3" -T "$2"
}

if [ ! -s "$out/text.tar" ]; then
  headers=/usr/share/mingw-w64/include
  [ -d "$headers" ] || headers=/usr/x86_64-w64-mingw32/include
  pick "$headers" '*.h' 16000000 1000000 > "$out/text.list"
  make_tar "$headers" "$out/text.list" "$out/text.tar"
fi
if [ ! -s "$out/code.tar" ]; then
  dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  pick "$dlls" '*.dll' 16000000 3000000 > "$out/code.list"
  make_tar "$dlls" "$out/code.list" "$out/code.tar"
fi
if [ ! -s "$out/random.bin" ]; then
  head -c 4000000 /dev/urandom > "$out/random.bin"
fi
ls -l "$out"/text.tar "$out"/code.tar "$out"/random.bin
