#!/bin/bash
# Installs LZ-compressed installers under Wine with the Windows module:
#   [KOVPACK=PACKER] tests/wine/lz_install_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# A tree of C headers and x86-64 DLLs (more than the 4 MiB window together, one
# file alone larger than it) is packed by build/native/kovpack at the best level
# as one solid stream and at the fastest level file by file, installed with
# -s1 "-dZ:\...", and compared byte for byte. Exits 77 (skipped) when the
# module, kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"

# A tree of real files: headers, DLLs and a file larger than the window.
make_tree() {
  local src=$1 headers=/usr/share/mingw-w64/include dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows f
  mkdir -p "$src/include" "$src/bin"
  [ -d "$headers" ] || headers=/usr/x86_64-w64-mingw32/include
  for f in $(cd "$headers" && ls | LC_ALL=C sort | head -n 120); do
    [ -f "$headers/$f" ] && cp "$headers/$f" "$src/include/"
  done
  if [ -d "$dlls" ]; then
    for f in $(cd "$dlls" && ls | LC_ALL=C sort | head -n 12); do cp "$dlls/$f" "$src/bin/"; done
  fi
  cat "$src"/include/* "$src"/include/* "$src"/include/* | head -c 5000000 >"$src/bin/large.dat"
  : >"$src/empty.txt"
}

# case_level METHOD SOLID-OPTION...: packs, installs and compares.
case_level() {
  local method=$1 src="$SESSION_DIR/tree" dest="$SESSION_DIR/installed $1"
  shift
  "$KOVPACK" create --quiet "$SESSION_DIR/$method.exe" --sfx "$MODULE" --method "$method" "$@" "$src"
  MODULE="$SESSION_DIR/$method.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "$method $*: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "$method $*: every file and byte" diff -r "$src" "$dest"
}

case_best_solid() { make_tree "$SESSION_DIR/tree" && case_level best --solid; }
case_fastest() { case_level fastest; }

run_cases "wine LZ install" case_best_solid case_fastest
