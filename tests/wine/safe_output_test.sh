#!/bin/bash
# Hostile destinations and archives against the Windows module under Wine:
#   [KOVPACK=PACKER] tests/wine/safe_output_test.sh [MODULE]
# - links planted in the destination (Unix links: Wine 8 shows a link to a
#   folder as a reparse point and a link to a file as a plain file, and makes
#   no Windows symbolic links or junctions: CreateSymbolicLinkW reports success
#   and creates nothing) are never followed out of the destination;
# - a file whose replacement fails (damaged data) stays as it was;
# - a filtered entry whose output runs past its declared size is damaged
#   (exit 3, no file), even with the CRC of the whole output;
# - a name longer than the name buffers is reported and skipped (exit 9).
# Exits 77 (skipped) when the module, kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"
command -v python3 >/dev/null || { echo "SKIPPED: python3 is missing"; exit $SKIP; }

# The script of every installer here: existing files are replaced.
replace_script() {
  printf 'Overwrite=1\r\n' >"$SESSION_DIR/overwrite.txt"
  printf '%s' "$SESSION_DIR/overwrite.txt"
}

# Runs installer $1 silently into the Linux folder $2; with a third argument
# the run logs errors and its message box and dialog are closed.
install() {
  MODULE="$1" run_module -s1 "-d$(wine_path "$2")"
  if [ $# -gt 2 ]; then
    press_key_in_window "Error" Return
    press_key_in_window "Zendor self-extracting archive" Escape
  fi
  wait_module
}

# Edits installer $1 with the Python statements $2, which see its bytes as
# `data` (a bytearray), `header_at(name)` (where the file header holding that
# stored name starts) and `seal(start)` (computes a header's CRC again).
edit_installer() {
  python3 - "$1" "$2" <<'EOF'
import sys, zlib
path, statements = sys.argv[1], sys.argv[2]
data = bytearray(open(path, 'rb').read())
def header_at(name):
    at = data.find(name.encode())
    assert at >= 32, name
    return at - 32  # the name follows the 32 fixed bytes of a file header
def seal(start):
    size = int.from_bytes(data[start + 5:start + 7], 'little')
    crc = zlib.crc32(bytes(data[start + 2:start + size])) & 0xFFFF
    data[start:start + 2] = crc.to_bytes(2, 'little')
exec(statements)
open(path, 'wb').write(data)
EOF
}

case_links() {
  local dest="$SESSION_DIR/links/dest" outside="$SESSION_DIR/links/outside" src="$SESSION_DIR/links/src"
  mkdir -p "$dest" "$outside/empty" "$outside/up" "$src/up" "$src/file" "$src/empty" "$src/filefolder"
  printf 'precious' >"$outside/victim"
  printf 'precious too' >"$outside/other"
  touch -d '2001-02-03 04:05:06' "$outside/empty"
  ln -s "$outside/up" "$dest/up"           # a link to a folder where a folder goes
  ln -s "$outside/victim" "$dest/file"     # a link to a file where a file goes
  ln -s "$outside/empty" "$dest/empty"     # a link to an empty folder where a folder goes
  ln -s "$outside/other" "$dest/filefolder" # a link to a file where a folder goes
  rmdir "$src/file"
  printf 'through the link' >"$src/up/new.txt"
  printf 'replaces the link' >"$src/file"
  "$KOVPACK" create --quiet "$SESSION_DIR/links.exe" --method stored --script "$(replace_script)" --sfx "$MODULE" "$src"
  install "$SESSION_DIR/links.exe" "$dest" errors
  expect "links: exit code 9 (the folders behind links are not created)" [ "$MODULE_EXIT" = 9 ]
  expect "links: nothing outside changed" [ "$(cat "$outside/victim")" = precious -a \
    "$(cat "$outside/other")" = "precious too" -a -z "$(ls -A "$outside/up")" -a -d "$outside/empty" ]
  expect "links: the folder outside kept its time" \
    [ "$(stat -c %Y "$outside/empty")" = "$(date -d '2001-02-03 04:05:06' +%s)" ]
  expect "links: a link where a file goes is replaced itself" \
    [ ! -L "$dest/file" -a "$(cat "$dest/file")" = "replaces the link" ]
  expect "links: a link to a file where a folder goes is replaced by the folder" \
    [ ! -L "$dest/filefolder" -a -d "$dest/filefolder" ]
  expect "links: links to folders stay" [ -L "$dest/up" -a -L "$dest/empty" ]
}

case_failed_replacement() {
  local src="$SESSION_DIR/replace" dest="$SESSION_DIR/installed replace" at
  mkdir -p "$src" "$dest"
  { printf 'DAMAGE-ME'; head -c 100000 /dev/zero; } >"$src/config.ini"
  printf 'new' >"$src/other.txt"
  printf 'edited by the user' >"$dest/config.ini"
  printf 'old' >"$dest/other.txt"
  "$KOVPACK" create --quiet "$SESSION_DIR/replace.exe" --method stored --script "$(replace_script)" --sfx "$MODULE" "$src"
  at=$(grep -obUaF DAMAGE-ME "$SESSION_DIR/replace.exe" | head -n 1 | cut -d: -f1)
  printf 'X' | dd of="$SESSION_DIR/replace.exe" bs=1 seek="$at" conv=notrunc status=none
  install "$SESSION_DIR/replace.exe" "$dest" errors
  expect "failed replacement: exit code 3 (got $MODULE_EXIT)" [ "$MODULE_EXIT" = 3 ]
  expect "failed replacement: the earlier file is intact, the other replaced" \
    [ "$(cat "$dest/config.ini")" = "edited by the user" -a "$(cat "$dest/other.txt")" = new ]
  expect "failed replacement: no temporary file left" [ -z "$(ls "$dest" | grep __kov_)" ]
}

case_filter_overrun() {
  local src="$SESSION_DIR/overrun" dest="$SESSION_DIR/installed overrun"
  mkdir -p "$src"
  # x86-like code with many calls: the packer filters it.
  python3 -c "
import random, sys
r = random.Random(3); out = bytearray()
while len(out) < 300000:
    rel = (r.choice([0x1000, 0x2340, 0x8000, 0x12000]) - len(out) - 5) & 0xFFFFFFFF
    out += b'\xe8' + rel.to_bytes(4, 'little') + bytes(0x40 + r.randrange(8) for _ in range(r.randrange(6)))
sys.stdout.buffer.write(out[:300000])" >"$src/code.exe"
  "$KOVPACK" create --quiet "$SESSION_DIR/overrun.exe" --sfx "$MODULE" "$src"
  # The entry now declares 1 byte; its CRC stays that of all 300,000.
  edit_installer "$SESSION_DIR/overrun.exe" '
start = header_at("code.exe")
data[start + 11:start + 15] = (1).to_bytes(4, "little")
seal(start)'
  install "$SESSION_DIR/overrun.exe" "$dest" errors
  expect "filter overrun: exit code 3" [ "$MODULE_EXIT" = 3 ]
  expect "filter overrun: no file" [ ! -e "$dest/code.exe" ]
}

case_long_name() {
  local src="$SESSION_DIR/long" dest="$SESSION_DIR/installed long"
  mkdir -p "$src"
  printf '1' >"$src/before.txt"
  printf '2' >"$src/zafter.txt"
  "$KOVPACK" create --quiet "$SESSION_DIR/long.exe" --method stored --sfx "$MODULE" "$src"
  # An empty file whose name runs past 1023 bytes goes in before zafter.txt.
  edit_installer "$SESSION_DIR/long.exe" '
name = ("\\".join(c * 120 for c in "abcdefghi") + "\\tail_is_cut_off.exe").encode()
fixed = bytes(7) + bytes(8) + bytes([2]) + bytes(8) + bytes([29, 0x30]) + len(name).to_bytes(2, "little") + (0x20).to_bytes(4, "little")
block = bytearray(fixed + name)
block[2] = 0x74; block[3:5] = (0x8000).to_bytes(2, "little"); block[5:7] = len(block).to_bytes(2, "little")
at = header_at("zafter.txt")
data[at:at] = block
seal(at)'
  install "$SESSION_DIR/long.exe" "$dest" errors
  expect "long name: exit code 9" [ "$MODULE_EXIT" = 9 ]
  expect "long name: nothing made of it, the others installed" \
    [ "$(cd "$dest" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./before.txt ./zafter.txt " ]
}

CASES="case_links case_failed_replacement case_filter_overrun case_long_name"

run_cases "wine safe output" $CASES
