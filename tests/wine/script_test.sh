#!/bin/bash
# Installers with a script (the archive comment) under Wine:
#   tests/wine/script_test.sh [MODULE]     (default build/win64/zendor-sfx.exe)
# Installers made by `kovpack create --script` with the Windows module: the
# title and start text of the start dialog (read back from the window), Silent,
# each Overwrite value against existing files, Path below the program-files
# folder of Wine's registry, SavePath across two runs (the value read back with
# Wine's reg), and Delete with a mask, a folder, a read-only file and a running
# program (renamed, and deleted at the next start).
# Exits 77 (skipped) when the module, kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"
if ! command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1; then
  echo "SKIPPED: x86_64-w64-mingw32-gcc is needed for the window-text probe"
  exit $SKIP
fi

# The folder every installer packs.
make_payload() {
  PAYLOAD="$SESSION_DIR/payload"
  mkdir -p "$PAYLOAD/docs"
  printf 'new readme' >"$PAYLOAD/readme.txt"
  printf 'new guide' >"$PAYLOAD/docs/guide.txt"
}

# Packs the payload into installer $1 with the script given as text in $2.
make_installer() {
  printf '%b' "$2" >"$SESSION_DIR/script.txt"
  "$KOVPACK" create --quiet "$1" --sfx "$MODULE" --script "$SESSION_DIR/script.txt" "$PAYLOAD"
}

# What the window titled $1 and its controls show (see window_text.c).
window_text() {
  "$WINE64" "$SESSION_DIR/window_text.exe" "$1" 2>/dev/null | tr -d '\r'
}

# The data of the registry value $2 of key $1, as reg query prints it.
reg_value() {
  "$WINE64" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$(printf '%s' "$2" | sed 's/[][\\.*^$]/\\&/g') *REG_SZ *//p"
}

case_title_and_text() {
  local dest="$SESSION_DIR/installed titled" shown
  make_installer "$SESSION_DIR/titled.exe" 'Title=Wine Script Title\r\nText=<b>Script</b> start text\r\n'
  MODULE="$SESSION_DIR/titled.exe" run_module "-d$(wine_path "$dest")"
  expect "title: the start dialog has the script's title" wait_for_window "Wine Script Title" >/dev/null
  shown=$(window_text "Wine Script Title")
  echo "$shown" >"$SESSION_DIR/titled-window.txt"
  expect "text: the start dialog shows the script's text" grep -qi 'richedit 103: Script start text' <<<"$shown"
  expect "text: the default text is gone" bash -c '! grep -q "Install</b> button\|Install button" <<<"$1"' _ "$shown"
  press_key_in_window "Wine Script Title" Return
  wait_module
  expect "title and text: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "title and text: installed" [ "$(cat "$dest/readme.txt" 2>/dev/null)" = "new readme" ]
}

case_silent() {
  local dest="$SESSION_DIR/installed silent"
  # Silent=1: no window at all, as with -s1.
  make_installer "$SESSION_DIR/silent1.exe" 'Silent=1\r\n'
  MODULE="$SESSION_DIR/silent1.exe" run_module "-d$(wine_path "$dest")"
  wait_module
  expect "Silent=1: exit code 0 without a click" [ "$MODULE_EXIT" = 0 ]
  expect "Silent=1: installed" [ -f "$dest/docs/guide.txt" ]
  # Silent: the dialog shows and starts by itself.
  rm -rf "$dest"
  make_installer "$SESSION_DIR/silent2.exe" 'Silent\r\nTitle=Starts By Itself\r\n'
  MODULE="$SESSION_DIR/silent2.exe" run_module "-d$(wine_path "$dest")"
  wait_module
  expect "Silent: exit code 0 without a click" [ "$MODULE_EXIT" = 0 ]
  expect "Silent: installed" [ -f "$dest/docs/guide.txt" ]
}

case_overwrite() {
  local dest="$SESSION_DIR/installed over" value expected
  for value in 1 2 0; do
    rm -rf "$dest"
    mkdir -p "$dest/docs"
    printf 'old readme' >"$dest/readme.txt"
    printf 'old guide' >"$dest/docs/guide.txt"
    chmod a-w "$dest/docs/guide.txt"
    make_installer "$SESSION_DIR/over$value.exe" "Overwrite=$value\r\n"
    MODULE="$SESSION_DIR/over$value.exe" run_module -s1 "-d$(wine_path "$dest")"
    # Overwrite=0 asks: "No to All" keeps both files after one question.
    if [ "$value" = 0 ]; then
      press_key_in_window "Confirm file replace" l || fail "Overwrite=0: no question"
    fi
    wait_module
    expected=old
    [ "$value" = 1 ] && expected=new
    expect "Overwrite=$value: exit code 0" [ "$MODULE_EXIT" = 0 ]
    expect "Overwrite=$value: $expected readme" [ "$(cat "$dest/readme.txt")" = "$expected readme" ]
    expect "Overwrite=$value: $expected read-only guide" [ "$(cat "$dest/docs/guide.txt")" = "$expected guide" ]
  done
}

case_path() {
  local programs
  programs=$(reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir)
  expect "Path: Wine's registry names the program-files folder" [ "$programs" = 'C:\Program Files' ]
  make_installer "$SESSION_DIR/path.exe" 'Silent=1\r\nPath="Zendor Path Test"\r\n'
  MODULE="$SESSION_DIR/path.exe" run_module
  wait_module
  expect "Path: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "Path: installed below the program-files folder" \
    [ -f "$WINEPREFIX/drive_c/Program Files/Zendor Path Test/readme.txt" ]
}

case_save_path() {
  local key='HKCU\Software\Zendor SFX' name='C%%Program Files%Zendor Saved' elsewhere="$SESSION_DIR/installed elsewhere"
  make_installer "$SESSION_DIR/saved.exe" 'Silent=1\r\nPath=Zendor Saved\r\nSavePath\r\n'
  MODULE="$SESSION_DIR/saved.exe" run_module
  wait_module
  expect "SavePath, first run: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "SavePath, first run: installed into the script's folder" \
    [ -f "$WINEPREFIX/drive_c/Program Files/Zendor Saved/readme.txt" ]
  expect "SavePath, first run: the folder is remembered" \
    [ "$(reg_value "$key" "$name")" = 'C:\Program Files\Zendor Saved' ]
  # The remembered folder replaces the script's on the next run.
  "$WINE64" reg add "$key" /v "$name" /t REG_SZ /d "$(wine_path "$elsewhere")" /f >/dev/null 2>&1
  MODULE="$SESSION_DIR/saved.exe" run_module
  wait_module
  expect "SavePath, second run: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "SavePath, second run: installed into the remembered folder" [ -f "$elsewhere/readme.txt" ]
  expect "SavePath, second run: the value stays" [ "$(reg_value "$key" "$name")" = "$(wine_path "$elsewhere")" ]
  # With the start dialog: the field holds the remembered folder, and its list
  # offers the script's folder and the remembered one.
  make_installer "$SESSION_DIR/offered.exe" 'Title=Saved Folder Offered\r\nPath=Zendor Saved\r\nSavePath\r\n'
  MODULE="$SESSION_DIR/offered.exe" run_module
  wait_for_window "Saved Folder Offered" >/dev/null
  window_text "Saved Folder Offered" >"$SESSION_DIR/offered-window.txt"
  press_key_in_window "Saved Folder Offered" Escape
  wait_module
  expect "SavePath, the dialog: the field holds the remembered folder" \
    grep -qxF "ComboBox 101: $(wine_path "$elsewhere")" "$SESSION_DIR/offered-window.txt"
  expect "SavePath, the dialog: the list offers both folders" diff \
    <(grep -F 'ComboBox 101 item: ' "$SESSION_DIR/offered-window.txt") \
    <(printf 'ComboBox 101 item: %s\n' 'C:\Program Files\Zendor Saved' "$(wine_path "$elsewhere")")
  expect "SavePath, the dialog: cancelled, exit code 255" [ "$MODULE_EXIT" = 255 ]
}

case_delete() {
  local dest="$SESSION_DIR/installed delete" left
  mkdir -p "$dest/old/sub" "$dest/docs"
  printf 'log' >"$dest/a.log"
  printf 'log' >"$dest/b.log"
  printf 'keep' >"$dest/keep.txt"
  printf 'old' >"$dest/old/sub/file.txt"
  printf 'stale' >"$dest/docs/stale.txt"
  printf 'read-only' >"$dest/ro.txt"
  chmod a-w "$dest/ro.txt"
  make_installer "$SESSION_DIR/delete.exe" 'Delete=*.log\r\nDelete=old\r\nDelete=ro.txt\r\nDelete=docs\r\n'
  MODULE="$SESSION_DIR/delete.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "Delete: exit code 0" [ "$MODULE_EXIT" = 0 ]
  left=$(cd "$dest" && find . -mindepth 1 | sort | tr '\n' ' ')
  expect "Delete: the mask, the folder and the read-only file are gone ($left)" \
    [ "$left" = "./docs ./docs/guide.txt ./keep.txt ./readme.txt " ]
}

case_delete_in_use() {
  local dest="$SESSION_DIR/installed in use" pending sleeper_pid
  mkdir -p "$dest"
  cp "$SESSION_DIR/sleeper.exe" "$dest/busy.exe"
  # A program that runs cannot be deleted, but it can be renamed.
  (cd "$dest" && exec timeout 60 "$WINE64" busy.exe) >/dev/null 2>&1 &
  sleeper_pid=$!
  sleep 3
  make_installer "$SESSION_DIR/in-use.exe" 'Delete=busy.exe\r\n'
  MODULE="$SESSION_DIR/in-use.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  kill "$sleeper_pid" 2>/dev/null
  expect "Delete in use: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "Delete in use: moved to busy.exe.0.tmp" [ ! -e "$dest/busy.exe" -a -e "$dest/busy.exe.0.tmp" ]
  pending=$("$WINE64" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations 2>/dev/null | tr -d '\r')
  expect "Delete in use: deleted at the next start" grep -qF 'busy.exe.0.tmp' <<<"$pending"
}

# Runs first: the probes and the payload need the session's folder.
prepare() {
  x86_64-w64-mingw32-gcc -municode -O1 -o "$SESSION_DIR/window_text.exe" "$here/window_text.c"
  printf '#include <windows.h>\nint main(void) { Sleep(30000); return 0; }\n' >"$SESSION_DIR/sleeper.c"
  x86_64-w64-mingw32-gcc -O1 -o "$SESSION_DIR/sleeper.exe" "$SESSION_DIR/sleeper.c"
  make_payload
}

CASES="prepare case_title_and_text case_silent case_overwrite case_path case_save_path case_delete case_delete_in_use"

run_cases "wine script" $CASES
