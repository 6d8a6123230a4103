#!/bin/bash
# Smoke test of the Windows module under Wine:
#   [KOVPACK=PACKER] tests/wine/smoke_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# Runs the module with and without an appended archive, silently and with the
# start dialog, and checks the exit codes. Exits 77 (skipped) when the module or
# the Wine tools are missing.
#
# To add a case: write a function that runs the module with run_module (from
# wine_session.sh), answers its windows if any, calls wait_module and then
# `check NAME EXPECTED "$MODULE_EXIT"`; list it in CASES below. An install case
# packs a folder, runs the installer with -s1 "-d$(wine_path "$dest")" and
# compares "$dest" with the packed folder (diff -r).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"

MODULE=$(realpath -m "${1:-$here/../../build/win64/zendor-sfx.exe}")
require_built "$MODULE"

check() {
  if [ "$3" = "$2" ]; then
    echo "PASS: $1 (exit code $3)"
    passed=$((passed + 1))
  else
    echo "FAIL: $1: exit code $3, expected $2"
    sed 's/^/    module output: /' "$SESSION_DIR/module.out"
    take_screenshot "$SESSION_DIR/failed-$passed-$failed.png" 2>/dev/null && KEEP_WINE_SESSION=1
    failed=$((failed + 1))
  fi
}

case_silent_without_archive() {
  # Nothing to install is a warning. Reading the script finds no archive and
  # logs it: the summary box comes up, then the dialog with its log.
  local dest="$SESSION_DIR/dest-plain"
  run_module -s1 "-d$(wine_path "$dest")"
  press_key_in_window "Error" Return
  press_key_in_window "Zendor self-extracting archive" Escape
  wait_module
  check "silent run of the module without an archive" 1 "$MODULE_EXIT"
}

case_silent_with_archive() {
  local installer="$SESSION_DIR/installer.exe" dest="$SESSION_DIR/dest-archive"
  bash "$here/../../scripts/write-sample-archive.sh" "$SESSION_DIR/sample.kov"
  cat "$MODULE" "$SESSION_DIR/sample.kov" >"$installer"
  MODULE="$installer" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  check "silent run of a module with an appended archive" 0 "$MODULE_EXIT"
}

case_damaged_header() {
  # The damaged header is logged; the summary box comes up, then the dialog
  # stays open with its log and a Close button until the user closes it.
  local installer="$SESSION_DIR/damaged.exe" dest="$SESSION_DIR/dest-damaged"
  bash "$here/../../scripts/write-sample-archive.sh" "$SESSION_DIR/damaged.kov" --damaged-header
  cat "$MODULE" "$SESSION_DIR/damaged.kov" >"$installer"
  MODULE="$installer" run_module -s1 "-d$(wine_path "$dest")"
  press_key_in_window "Error" Return
  wait_for_window "Zendor self-extracting archive" >/dev/null && sleep 0.5
  take_screenshot "$SESSION_DIR/damaged-header-log.png"
  press_key_in_window "Zendor self-extracting archive" Escape
  wait_module
  check "silent run of an installer with a damaged file header" 1 "$MODULE_EXIT"
}

case_filtered_executables() {
  # Wine's own x86-64 executables, packed by the Linux packer with the filters
  # that pay for them (the call-address filter for the larger ones), installed
  # by the Windows module: the installed files equal the packed ones.
  local dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows kovpack="${KOVPACK:-$here/../../build/native/kovpack}"
  local src="$SESSION_DIR/filtered-src" dest="$SESSION_DIR/dest-filtered" installer="$SESSION_DIR/filtered.exe"
  if [ ! -x "$kovpack" ] || [ ! -f "$dlls/msacm32.dll" ]; then
    echo "SKIPPED: filtered executables (build/native/kovpack or Wine's DLLs missing)"
    return
  fi
  mkdir -p "$src/bin"
  cp "$dlls/msacm32.dll" "$dlls/comctl32.dll" "$src/bin/"
  cp "$dlls/xcopy.exe" "$src/"
  "$kovpack" create "$installer" --sfx "$MODULE" --method normal --solid --quiet "$src"
  MODULE="$installer" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  check "silent install of filtered executables" 0 "$MODULE_EXIT"
  local same=0
  diff -r "$src" "$dest" >/dev/null || same=1
  check "installed executables equal the packed ones" 0 "$same"
}

case_cancel_start_dialog() {
  run_module
  press_key_in_window "Zendor self-extracting archive" Escape
  wait_module
  check "start dialog cancelled before Install" 255 "$MODULE_EXIT"
}

case_destination_not_accessible() {
  # /proc allows no new folders, so the destination cannot be created.
  run_module -s1 "-d$(wine_path /proc/zendor-no-such/folder)"
  press_key_in_window "Error" Return
  wait_module
  check "silent run into a folder that cannot be created" 1 "$MODULE_EXIT"
}

CASES="case_silent_without_archive case_silent_with_archive case_damaged_header case_cancel_start_dialog
  case_destination_not_accessible case_filtered_executables"

run_cases wine $CASES || { echo "screenshots and logs kept in $SESSION_DIR"; false; }
