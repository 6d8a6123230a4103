#!/bin/bash
# Cancel while the Windows module decodes a long PPM stream, under Wine:
#   [KOVPACK=PACKER] tests/wine/cancel_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# The installer holds one solid PPM stream of base64 text made from random bytes
# (text that PPM decodes slowest: seconds of work for its 21 MB, so that the click
# lands while the file is still being written). It runs
# with -s2, so the start dialog shows and the extraction starts by itself; once
# the extraction is under way the Cancel button is clicked (during extraction the
# module's pump dispatches messages without the dialog manager's keyboard
# handling, so Escape is no way to cancel there). The run must then end by
# itself within a generous limit, with exit code 255, and leave no part of the
# file it was writing behind. The time from the key to the end is printed, never
# checked against a figure: the point is that the dialog keeps reading its input
# while the decoder works. Exits 77 (skipped) when the module, kovpack or the
# Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"

TITLE="Zendor self-extracting archive"
# Seconds the run may take to end after Cancel before the test calls it stuck.
CANCEL_LIMIT=60

# Clicks the start dialog's Cancel button. Its place is taken from the dialog
# template (x 278-338, y 207-221 of 347 x 224 dialog units): the X window of the
# dialog is its client area, and dialog units scale alike in both directions.
click_cancel() {
  local id
  id=$(wait_for_window "$TITLE") || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH * 308 / 347)) $((Y + HEIGHT * 214 / 224)) click 1
}

# Waits up to LIMIT seconds for the module to end; false when it still runs.
module_ends_within() {
  local limit=$1 i
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$MODULE_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

case_cancel_during_ppm() {
  local src="$SESSION_DIR/text" dest="$SESSION_DIR/installed"
  mkdir -p "$src"
  head -c 16000000 /dev/urandom | base64 -w 76 >"$src/random.txt"
  "$KOVPACK" create --quiet "$SESSION_DIR/ppm.exe" --sfx "$MODULE" --method ppm --solid "$src"
  MODULE="$SESSION_DIR/ppm.exe" run_module -s2 "-d$(wine_path "$dest")"

  # The extraction has started once the file's temporary output exists (it
  # takes its own name only when complete).
  local i
  expect "the start dialog shows" wait_for_window "$TITLE"
  for ((i = 0; i < 300; i++)); do
    compgen -G "$dest/__kov_*" >/dev/null && break
    sleep 0.1
  done
  expect "the extraction started" compgen -G "$dest/__kov_*"
  click_cancel
  local pressed=$SECONDS
  if module_ends_within "$CANCEL_LIMIT"; then
    pass "the run ended after Cancel"
  else
    fail "the run still goes $CANCEL_LIMIT s after Cancel"
    kill "$MODULE_PID" 2>/dev/null
  fi
  wait_module
  echo "      (ended about $((SECONDS - pressed)) s after the click)"
  expect "exit code 255 of a cancelled extraction (got $MODULE_EXIT)" [ "$MODULE_EXIT" = 255 ]
  expect "no part of the file being written is left" [ ! -e "$dest/random.txt" ]
  expect "no temporary output is left" bash -c "! compgen -G '$dest/__kov_*'"
}

run_cases "wine cancel" case_cancel_during_ppm
