#!/bin/bash
# Takes a screenshot of the module's window under Wine, for documentation and
# for looking at dialogs while writing tests:
#   tests/wine/screenshot.sh OUT.png [MODULE-ARGS...]
# Runs build/win64/zendor-sfx.exe (or $MODULE) with a window manager, waits for
# the start dialog, takes the picture (cut to the window) and cancels the dialog,
# or with INSTALL=1 presses Install and waits for the installation to end.
# TITLE names the dialog when the script gives it another title; with TEXT_OUT
# the texts of the dialog and its controls are written to that file first (see
# window_text.c).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_session.sh"
out=$(realpath -m "$1")
mkdir -p "$(dirname "$out")"
shift
MODULE=${MODULE:-$here/../../build/win64/zendor-sfx.exe}
wine_tools_present || exit 1
title=${TITLE:-Zendor self-extracting archive}
wine_session_start
start_window_manager
run_module "$@"
wait_for_window "$title" >/dev/null
sleep 1
if [ -n "${TEXT_OUT:-}" ]; then
  x86_64-w64-mingw32-gcc -municode -O1 -o "$SESSION_DIR/window_text.exe" "$here/window_text.c"
  "$WINE64" "$SESSION_DIR/window_text.exe" "$title" 2>/dev/null | tr -d '\r' >"$TEXT_OUT"
fi
take_screenshot "$out"
# Only the window: the empty screen around it is cut away.
convert "$out" -trim +repage "$out"
echo "screenshot: $out"
if [ "${INSTALL:-0}" = 1 ]; then
  press_key_in_window "$title" Return
else
  press_key_in_window "$title" Escape
fi
wait_module
echo "module exit code: $MODULE_EXIT"
