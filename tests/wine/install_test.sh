#!/bin/bash
# Installs under Wine with the Windows module:
#   [KOVPACK=PACKER] tests/wine/install_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# Folders packed by build/native/kovpack into installers are run with
# -s1 "-dZ:\..." and the installed tree, bytes, times, attributes and exit codes
# are checked: a whole tree, a damaged file (exit 3, no file left), a module
# without an archive (exit 1), archived names that try to leave the destination
# or that Windows cannot create, and a solid stream coded by the PPM model.
# Exits 77 (skipped) when the module, kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"

# Packs folder $1 into installer $2 with the Windows module.
make_installer() {
  # Stored, so that the damage cases find the bytes they change.
  "$KOVPACK" create --quiet "$2" --method stored --sfx "$MODULE" "$1"
}

# Runs installer $1 silently into the Linux folder $2 and waits for it.
install() {
  MODULE="$1" run_module -s1 "-d$(wine_path "$2")"
  wait_module
}

# The same for a run that logs errors: it shows the summary message box and
# then the start dialog with its log, which the user closes.
install_with_errors() {
  MODULE="$1" run_module -s1 "-d$(wine_path "$2")"
  press_key_in_window "Error" Return
  press_key_in_window "Zendor self-extracting archive" Escape
  wait_module
}

# Modification times of every file and folder below $1, to the 100 ns the
# archive keeps, with their write permission.
times_and_modes() {
  (cd "$1" && find . -mindepth 1 -printf '%P %T+ %M\n' | cut -c1-999 | sort) |
    sed -E 's/([0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{7})[0-9]*/\1/'
}

# Little-endian bytes of the low 16 bits of a number, as printf escapes.
le16() {
  printf '\\x%02x\\x%02x' $(($1 & 0xFF)) $((($1 >> 8) & 0xFF))
}

# Replaces the archived name $2 in file $1 by $3 (same length) and seals the
# block header again: its CRC is the low 16 bits of the CRC-32 of the header
# from its third byte on (gzip's trailer carries that CRC-32).
patch_entry_name() {
  local file=$1 old=$2 new=$3 at start size crc
  at=$(grep -obUaF -- "$old" "$file" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] && [ ${#old} -eq ${#new} ] || return 1
  printf '%s' "$new" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
  start=$((at - 32))  # the name follows the 32 fixed bytes of a file header
  size=$(od -An -tu2 -j $((start + 5)) -N2 "$file" | tr -d ' ')
  crc=$(dd if="$file" bs=1 skip=$((start + 2)) count=$((size - 2)) status=none | gzip -c | tail -c8 |
    od -An -tu4 -N4 | tr -d ' ')
  printf '%b' "$(le16 "$crc")" | dd of="$file" bs=1 seek="$start" conv=notrunc status=none
}

case_whole_tree() {
  local src="$SESSION_DIR/tree" dest="$SESSION_DIR/installed tree"
  mkdir -p "$src/docs/empty" "$src/bin"
  printf 'Read me first.\r\n' >"$src/docs/readme.txt"
  head -c 300000 /dev/urandom >"$src/bin/tool.dll"
  printf 'summer' >"$src/$(printf '\xc3\xa9t\xc3\xa9').txt"
  : >"$src/empty.bin"
  touch -d '2019-11-13 10:20:30.1234567' "$src/docs/readme.txt"
  touch -d '2001-02-03 04:05:06' "$src/docs"
  chmod a-w "$src/bin/tool.dll"
  make_installer "$src" "$SESSION_DIR/tree.exe"
  install "$SESSION_DIR/tree.exe" "$dest"
  expect "whole tree: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "whole tree: files and bytes" diff -r "$src" "$dest"
  expect "whole tree: times and read-only attribute" \
    diff <(times_and_modes "$src") <(times_and_modes "$dest")
}

case_damaged_file() {
  local src="$SESSION_DIR/damaged" dest="$SESSION_DIR/installed damaged" at
  mkdir -p "$src"
  printf 'good' >"$src/good.txt"
  { printf 'DAMAGE-ME'; head -c 100000 /dev/zero; } >"$src/bad.txt"
  make_installer "$src" "$SESSION_DIR/damaged.exe"
  at=$(grep -obUaF DAMAGE-ME "$SESSION_DIR/damaged.exe" | head -n 1 | cut -d: -f1)
  printf 'X' | dd of="$SESSION_DIR/damaged.exe" bs=1 seek="$at" conv=notrunc status=none
  install_with_errors "$SESSION_DIR/damaged.exe" "$dest"
  expect "damaged file: exit code 3" [ "$MODULE_EXIT" = 3 ]
  expect "damaged file: no file left, the others installed" \
    [ ! -e "$dest/bad.txt" -a "$(cat "$dest/good.txt")" = good ]
}

case_module_without_archive() {
  local dest="$SESSION_DIR/installed nothing"
  # Reading the script already finds no archive, which is logged.
  install_with_errors "$MODULE" "$dest"
  expect "module without an archive: exit code 1" [ "$MODULE_EXIT" = 1 ]
  expect "module without an archive: empty destination" [ -d "$dest" -a -z "$(ls -A "$dest")" ]
}

case_hostile_names() {
  local src="$SESSION_DIR/names" dest="$SESSION_DIR/box/installed names" i
  # Names kovpack refuses to store are put in place of stored ones afterwards.
  local -a archived=('..\..\up.txt' 'C:\drive.txt' '\\h\s\unc.txt' 'C:..\rel.txt' 'a<b>.txt' 'sp \x.txt')
  mkdir -p "$src" "$SESSION_DIR/box"
  for i in "${!archived[@]}"; do
    printf 'payload %d' "$i" >"$src/$(printf 'P%0*d' $((${#archived[$i]} - 1)) "$i")"
  done
  make_installer "$src" "$SESSION_DIR/names.exe"
  for i in "${!archived[@]}"; do
    patch_entry_name "$SESSION_DIR/names.exe" "$(printf 'P%0*d' $((${#archived[$i]} - 1)) "$i")" \
      "${archived[$i]}" || fail "hostile names: cannot place ${archived[$i]}"
  done
  install_with_errors "$SESSION_DIR/names.exe" "$dest"
  # Names that Windows cannot create are reported (exit 9) and made valid.
  expect "hostile names: exit code 9" [ "$MODULE_EXIT" = 9 ]
  expect "hostile names: every name lands inside the destination" diff \
    <(cd "$dest" && find . -type f -printf '%P=' -exec cat {} \; -printf '\n' | sort) \
    <(printf '%s\n' 'a_b_.txt=payload 4' 'drive.txt=payload 1' 'rel.txt=payload 3' 'sp_/x.txt=payload 5' \
      'unc.txt=payload 2' 'up.txt=payload 0')
  expect "hostile names: nothing beside the destination" [ "$(ls -A "$SESSION_DIR/box")" = "installed names" ]
}

case_ppm_solid() {
  local src="$SESSION_DIR/ppm" dest="$SESSION_DIR/installed ppm" i
  mkdir -p "$src/docs"
  for i in $(seq 1 4000); do printf 'Line %d: Setup copies the files to your computer.\r\n' "$i"; done >"$src/docs/log.txt"
  sed 's/Setup/The installer/' "$src/docs/log.txt" >"$src/docs/copy.txt"
  head -c 50000 /dev/urandom >"$src/data.bin"
  "$KOVPACK" create --quiet "$SESSION_DIR/ppm.exe" --sfx "$MODULE" --method ppm --solid "$src"
  install "$SESSION_DIR/ppm.exe" "$dest"
  expect "PPM, solid: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "PPM, solid: files and bytes" diff -r "$src" "$dest"
}

CASES="case_whole_tree case_damaged_file case_module_without_archive case_hostile_names case_ppm_solid"

run_cases "wine install" $CASES
