#!/bin/bash
# Encrypted installers under Wine with the Windows module:
#   [KOVPACK=PACKER] tests/wine/encrypted_install_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# Folders packed by build/native/kovpack with a password are installed with
# -s1 "-dZ:\...": the password given with -p, typed into the password dialog
# (asked once for headers and files alike), a wrong one (exit 3, no file left),
# and the dialog cancelled (exit 255). Exits 77 (skipped) when the module,
# kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"

PASSWORD='Sesame 42'
PASSWORD_DIALOG="Enter password"
START_DIALOG="Zendor self-extracting archive"

# A small tree: a text file, a compressible file and random bytes in a folder.
make_tree() {
  mkdir -p "$1/bin"
  printf 'Read me first.\r\n' >"$1/readme.txt"
  seq 1 30000 >"$1/numbers.txt"
  head -c 70000 /dev/urandom >"$1/bin/tool.dll"
}

# Packs folder $1 into installer $2 with the password and the extra options.
make_installer() {
  local src=$1 out=$2
  shift 2
  "$KOVPACK" create --quiet "$out" --sfx "$MODULE" --password "$PASSWORD" "$@" "$src"
}

# Types the password into the password dialog and confirms it.
answer_password_dialog() {
  local id
  id=$(wait_for_window "$PASSWORD_DIALOG") || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.1
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# Counts the password dialogs that appear within a few seconds.
password_dialogs_showing() {
  xdotool search --onlyvisible --name "^$PASSWORD_DIALOG\$" 2>/dev/null | wc -l
}

case_password_switch() {
  local src="$SESSION_DIR/switch" dest="$SESSION_DIR/installed switch"
  make_tree "$src"
  make_installer "$src" "$SESSION_DIR/switch.exe"
  MODULE="$SESSION_DIR/switch.exe" run_module -s1 "-p$PASSWORD" "-d$(wine_path "$dest")"
  wait_module
  expect "-p: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "-p: files and bytes" diff -r "$src" "$dest"
}

# The dialog asks once and the password typed there serves every file: with
# encrypted headers it asks while the archive is opened (no owner window, as
# the start dialog is hidden in silent mode 1), otherwise for the first file
# (owned by the hidden start dialog).
password_dialog_install() {
  local what=$1 src="$SESSION_DIR/dialog $1" dest="$SESSION_DIR/installed dialog $1"
  shift
  make_tree "$src"
  make_installer "$src" "$SESSION_DIR/dialog.exe" "$@"
  MODULE="$SESSION_DIR/dialog.exe" run_module -s1 "-d$(wine_path "$dest")"
  answer_password_dialog "$PASSWORD" || fail "dialog, $what: no password dialog appeared"
  sleep 2
  local again
  again=$(password_dialogs_showing)
  [ "$again" = 0 ] || press_key_in_window "$PASSWORD_DIALOG" Escape
  wait_module
  expect "dialog, $what: asked once" [ "$again" = 0 ]
  expect "dialog, $what: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "dialog, $what: files and bytes" diff -r "$src" "$dest"
}

case_password_dialog() {
  password_dialog_install "headers" --encrypt-headers
  password_dialog_install "files"
}

case_wrong_password() {
  local src="$SESSION_DIR/wrong" dest="$SESSION_DIR/installed wrong"
  make_tree "$src"
  make_installer "$src" "$SESSION_DIR/wrong.exe"
  MODULE="$SESSION_DIR/wrong.exe" run_module -s1 "-pnot $PASSWORD" "-d$(wine_path "$dest")"
  # The run ends with errors: the summary message box, then the start dialog
  # with its log, which the user closes.
  press_key_in_window "Error" Return
  press_key_in_window "$START_DIALOG" Escape
  wait_module
  expect "wrong password: exit code 3" [ "$MODULE_EXIT" = 3 ]
  expect "wrong password: no file left" [ -z "$(find "$dest" -type f)" ]
}

case_dialog_cancelled() {
  local src="$SESSION_DIR/cancel" dest="$SESSION_DIR/installed cancel"
  make_tree "$src"
  make_installer "$src" "$SESSION_DIR/cancel.exe" --encrypt-headers
  MODULE="$SESSION_DIR/cancel.exe" run_module -s1 "-d$(wine_path "$dest")"
  press_key_in_window "$PASSWORD_DIALOG" Escape || fail "cancel: no password dialog appeared"
  wait_module
  expect "cancel: exit code 255" [ "$MODULE_EXIT" = 255 ]
  expect "cancel: nothing installed" [ -z "$(find "$dest" -type f 2>/dev/null)" ]
}

CASES="case_password_switch case_password_dialog case_wrong_password case_dialog_cancelled"

run_cases "wine encrypted install" $CASES
