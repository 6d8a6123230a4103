#!/bin/bash
# Names that reach an existing file through its short (8.3) alias, against the
# Windows module under Wine:
#   [KOVPACK=PACKER] tests/wine/short_names_test.sh [MODULE]
# Before it asks about an existing file, the module frees a name that is taken
# only through another entry's alias: that entry is renamed to a spare name
# ("rtmp" and a number) and back, so that it gets another alias, and the new
# file then has the name to itself. Wine makes an alias from a hash of the long
# name (probes/short_name_probe.c), so the entry comes back with the same alias
# and the name stays taken there: the question follows, answered here by the
# script's Overwrite. What Wine shows, then, is that the step runs where it
# should (the existing file was renamed: its Unix change time moved) and nowhere
# else, and that it loses nothing: the existing file keeps its name and data, no
# spare name or placeholder is left, and spare names that are taken already are
# left alone (all of them: nothing is renamed). That the name is actually freed
# needs a file system that makes a new alias (NTFS), which Wine has not.
# Exits 77 (skipped) when the module, kovpack, the cross compiler or the Wine
# tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"
if ! command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1; then
  echo "SKIPPED: x86_64-w64-mingw32-gcc is needed for the probe"
  exit $SKIP
fi

# The alias Wine gives the file or folder $1 (a Linux path), "-" for none.
alias_of() {
  "$WINE64" "$SESSION_DIR/short_name_probe.exe" "$(wine_path "$1")" 2>/dev/null | tr -d '\r'
}

# The Unix change time of $1, which a rename moves on.
changed_at() { stat -c %z "$1"; }

content() { cat "$1" 2>/dev/null; }

# The names in folder $1, sorted, on one line.
names_in() { (cd "$1" && ls -A | LC_ALL=C sort | tr '\n' ' '); }

# Makes installer $1 of folder $2 with the script line $3.
make_installer() {
  printf '%s\r\n' "$3" >"$SESSION_DIR/script.txt"
  "$KOVPACK" create --quiet "$1" --method stored --sfx "$MODULE" --script "$SESSION_DIR/script.txt" "$2"
}

install() {
  MODULE="$1" run_module -s1 "-d$(wine_path "$2")"
  wait_module
}

# The destination of the cases: a file and a folder with long names, a file
# whose own name has the 8.3 form, and a file named like a spare name.
prepare_destination() {
  rm -rf "$1"
  mkdir -p "$1/Long Folder Name"
  printf 'old long' >"$1/LongFileName.txt"
  printf 'in the folder' >"$1/Long Folder Name/inside.txt"
  printf 'old second' >"$1/Second Long Name.txt"
  printf 'old abc' >"$1/ABC.TXT"
  printf 'mine' >"$1/rtmp0"
}

prepare() {
  x86_64-w64-mingw32-gcc -municode -O1 -o "$SESSION_DIR/short_name_probe.exe" "$here/probes/short_name_probe.c"
}

# Entries named like the aliases of the destination's file and folder, beside
# entries whose names are the existing files' own; the script keeps existing
# files.
case_alias_kept() {
  local dest="$SESSION_DIR/kept" src="$SESSION_DIR/kept src"
  prepare_destination "$dest"
  local file_alias folder_alias
  file_alias=$(alias_of "$dest/LongFileName.txt")
  folder_alias=$(alias_of "$dest/Long Folder Name")
  expect "Wine gives the long file an alias of the 8.3 form" \
    bash -c "[[ '$file_alias' =~ ^[A-Z0-9_~]{1,8}\.TXT$ && '$file_alias' == *~* ]]"
  expect "Wine gives the long folder an alias" bash -c "[[ '$folder_alias' == *~* ]]"
  expect "a name of the 8.3 form has no alias" [ "$(alias_of "$dest/ABC.TXT")" = - ]

  rm -rf "$src"
  mkdir -p "$src"
  printf 'new through the alias' >"$src/$file_alias"
  printf 'new file where a folder is' >"$src/$folder_alias"
  printf 'new second' >"$src/Second Long Name.txt"
  printf 'new abc' >"$src/ABC.TXT"
  printf 'new other' >"$src/other.txt"
  make_installer "$SESSION_DIR/kept.exe" "$src" "Overwrite=2"

  local long_before folder_before second_before abc_before
  long_before=$(changed_at "$dest/LongFileName.txt")
  folder_before=$(changed_at "$dest/Long Folder Name")
  second_before=$(changed_at "$dest/Second Long Name.txt")
  abc_before=$(changed_at "$dest/ABC.TXT")
  install "$SESSION_DIR/kept.exe" "$dest"
  expect "kept: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "kept: the file reached through its alias was renamed away and back" \
    [ "$(changed_at "$dest/LongFileName.txt")" != "$long_before" ]
  expect "kept: so was the folder reached through its alias" \
    [ "$(changed_at "$dest/Long Folder Name")" != "$folder_before" ]
  expect "kept: a long name that is the file's own is not renamed" \
    [ "$(changed_at "$dest/Second Long Name.txt")" = "$second_before" ]
  expect "kept: an 8.3 name without an alias is not renamed" [ "$(changed_at "$dest/ABC.TXT")" = "$abc_before" ]
  expect "kept: every existing file keeps its name and data (Wine's alias came back)" \
    [ "$(content "$dest/LongFileName.txt")|$(content "$dest/Second Long Name.txt")|$(content "$dest/ABC.TXT")" = \
      "old long|old second|old abc" ]
  expect "kept: the folder keeps what is in it" [ "$(content "$dest/Long Folder Name/inside.txt")" = "in the folder" ]
  expect "kept: a spare name that was taken is left alone" [ "$(content "$dest/rtmp0")" = mine ]
  expect "kept: the other file is installed" [ "$(content "$dest/other.txt")" = "new other" ]
  expect "kept: no spare name, placeholder or temporary file is left" \
    [ "$(names_in "$dest")" = "ABC.TXT Long Folder Name LongFileName.txt Second Long Name.txt other.txt rtmp0 " ]
}

# Every spare name is taken: nothing is renamed, nothing is lost.
case_no_spare_name() {
  local dest="$SESSION_DIR/full" src="$SESSION_DIR/full src"
  prepare_destination "$dest"
  local number
  for number in $(seq 0 123 9999); do printf '%s' "$number" >"$dest/rtmp$number"; done
  rm -rf "$src"
  mkdir -p "$src"
  printf 'new through the alias' >"$src/$(alias_of "$dest/LongFileName.txt")"
  make_installer "$SESSION_DIR/full.exe" "$src" "Overwrite=2"

  local before
  before=$(changed_at "$dest/LongFileName.txt")
  install "$SESSION_DIR/full.exe" "$dest"
  expect "no spare name: the file is not renamed" [ "$(changed_at "$dest/LongFileName.txt")" = "$before" ]
  expect "no spare name: the file keeps its data" [ "$(content "$dest/LongFileName.txt")" = "old long" ]
  local kept=0
  for number in $(seq 123 123 9999); do [ "$(content "$dest/rtmp$number")" = "$number" ] && kept=$((kept + 1)); done
  expect "no spare name: the 81 taken spare names keep their data" [ "$kept" = 81 ]
  expect "no spare name: nothing else appeared" [ "$(ls -A "$dest" | wc -l)" = $((4 + 82)) ]
}

# The script replaces existing files: under Wine the name is still the long
# file's alias after the step, so the long file is what is replaced, under its
# own name, and nothing else is touched.
case_alias_replaced() {
  local dest="$SESSION_DIR/replaced" src="$SESSION_DIR/replaced src"
  prepare_destination "$dest"
  rm -rf "$src"
  mkdir -p "$src"
  printf 'new through the alias' >"$src/$(alias_of "$dest/LongFileName.txt")"
  make_installer "$SESSION_DIR/replaced.exe" "$src" "Overwrite=1"
  install "$SESSION_DIR/replaced.exe" "$dest"
  expect "replaced: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "replaced: the data reaches the long file through its alias" \
    [ "$(content "$dest/LongFileName.txt")" = "new through the alias" ]
  expect "replaced: nothing else changed or was left" \
    [ "$(names_in "$dest")|$(content "$dest/rtmp0")" = \
      "ABC.TXT Long Folder Name LongFileName.txt Second Long Name.txt rtmp0 |mine" ]
}

CASES=${ZENDOR_WINE_CASES:-"case_alias_kept case_no_spare_name case_alias_replaced"}

run_cases "wine short names" prepare $CASES
