#!/bin/bash
# Takes a screenshot of the module's window under Wine, for documentation and
# for looking at dialogs while writing tests:
#   tests/wine/screenshot.sh OUT.png [MODULE-ARGS...]
# Runs build/win64/zendor-sfx.exe (or $MODULE) with a window manager, waits for
# the start dialog, takes the picture (cut to the window) and cancels the dialog,
# or with INSTALL=1 presses Install and waits for the installation to end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_session.sh"
out=$(realpath -m "$1")
mkdir -p "$(dirname "$out")"
shift
MODULE=${MODULE:-$here/../../build/win64/zendor-sfx.exe}
wine_tools_present || exit 1
wine_session_start
start_window_manager
run_module "$@"
wait_for_window "Zendor self-extracting archive" >/dev/null
sleep 1
take_screenshot "$out"
# Only the window: the empty screen around it is cut away.
convert "$out" -trim +repage "$out"
echo "screenshot: $out"
if [ "${INSTALL:-0}" = 1 ]; then
  press_key_in_window "Zendor self-extracting archive" Return
else
  press_key_in_window "Zendor self-extracting archive" Escape
fi
wait_module
echo "module exit code: $MODULE_EXIT"
