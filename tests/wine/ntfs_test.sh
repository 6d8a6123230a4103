#!/bin/bash
# Streams after installed files under Wine with the Windows module:
#   [KOVPACK=PACKER] tests/wine/ntfs_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# A folder with a read-only file and a file named with one character, each
# given a stream by build/native/kovpack --stream, is installed with
# -s1 "-dZ:\...". Wine 8 keeps a stream of a file on a Unix-backed drive as a
# second Unix file named "host:stream" (tests/wine/probes/ntfs_probe.c), so
# the stream's bytes are checked there and read back through the Windows API
# (cmd's type); the host keeps its bytes, its modification time and its
# read-only attribute. An installer made by build/win64/kovpack.exe
# --ntfs-security has its descriptors applied: Wine maps them onto the Unix
# permission bits, so the installed file's mode differs from that of the same
# installer without them. Exits 77 (skipped) when the module, kovpack or the Wine
# tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
KOVPACK_EXE=$(realpath -m "${KOVPACK_EXE:-$here/../../build/win64/kovpack.exe}")
use_built "${1:-}" "$KOVPACK_EXE"

case_streams() {
  local src="$SESSION_DIR/src" dest="$SESSION_DIR/dest" installer="$SESSION_DIR/streams.exe"
  mkdir -p "$src"
  printf 'host bytes' >"$src/a.txt"
  printf 'one letter' >"$src/x"
  printf 'first stream' >"$SESSION_DIR/one.dat"
  printf 'second stream' >"$SESSION_DIR/two.dat"
  touch -d '2001-02-03 04:05:06' "$src/a.txt" "$src/x"
  chmod 444 "$src/a.txt"
  "$KOVPACK" create --quiet "$installer" --sfx "$MODULE" --method stored \
    --stream "a.txt:one=$SESSION_DIR/one.dat" --stream "x:two=$SESSION_DIR/two.dat" "$src"
  MODULE="$installer" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "streams: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "streams: the first stream's bytes" [ "$(cat "$dest/a.txt:one" 2>/dev/null)" = "first stream" ]
  expect "streams: the second stream's bytes" [ "$(cat "$dest/x:two" 2>/dev/null)" = "second stream" ]
  local typed
  typed=$("$WINE64" cmd /c type "$(wine_path "$dest/a.txt"):one" 2>/dev/null | tr -d '\r')
  expect "streams: read back through the Windows API" [ "$typed" = "first stream" ]
  expect "streams: the hosts keep their bytes" [ "$(cat "$dest/a.txt")$(cat "$dest/x")" = "host bytesone letter" ]
  expect "streams: the hosts keep their modification time" \
    [ "$(stat -c %Y "$dest/a.txt" "$dest/x" | sort -u)" = "$(stat -c %Y "$src/a.txt")" ]
  expect "streams: the read-only host stays read-only" [ "$(stat -c %A "$dest/a.txt" | cut -c3)" = "-" ]
  chmod -R u+w "$src" "$dest" 2>/dev/null
}

# Installs folder $1 packed by kovpack.exe with the options after it into $2.
install_packed_by_exe() {
  local src=$1 dest=$2 installer="$2.exe"
  shift 2
  timeout 120 "$WINE64" "$KOVPACK_EXE" create --quiet "$@" --sfx "$(wine_path "$MODULE")" "$(wine_path "$installer")" \
    "$(wine_path "$src")" >"$SESSION_DIR/module.out" 2>&1
  MODULE="$installer" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
}

case_security() {
  local src="$SESSION_DIR/secured"
  mkdir -p "$src"
  printf 'secured' >"$src/f.txt"
  chmod 644 "$src/f.txt"
  install_packed_by_exe "$src" "$SESSION_DIR/with descriptors" --ntfs-security
  expect "security: exit code 0" [ "$MODULE_EXIT" = 0 ]
  install_packed_by_exe "$src" "$SESSION_DIR/without descriptors"
  expect "security: the file's bytes" [ "$(cat "$SESSION_DIR/with descriptors/f.txt")" = secured ]
  expect "security: the descriptor reached the system (Wine changes the mode)" \
    [ "$(stat -c %a "$SESSION_DIR/with descriptors/f.txt")" != "$(stat -c %a "$SESSION_DIR/without descriptors/f.txt")" ]
}

run_cases "wine NTFS streams and security" case_streams case_security
