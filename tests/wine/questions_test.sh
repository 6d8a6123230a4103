#!/bin/bash
# The questions of a run under Wine, answered with xdotool in the dialogs of the
# Windows module:
#   [KOVPACK=PACKER] tests/wine/questions_test.sh [MODULE]   (defaults build/native/kovpack, build/win64/zendor-sfx.exe)
# The license (declined: exit 255 and nothing extracted; accepted), each answer
# of the overwrite question over three existing files (one read-only),
# including Rename, Rename then Cancel, Yes to All, No to All and Cancel (exit
# 255, no partial file), the next-volume dialog with the volume moved away
# (Browse to it; Cancel), and a library planted beside the installer under a
# system library's name, which must not be loaded; the module's picture in the
# license dialog at 96 and at 192 DPI. With SHOTS=FOLDER each dialog's picture
# is kept there (WINE_DPI=192 for the pictures at 192 DPI). Exits 77 (skipped)
# when something is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"

START_DIALOG="Zendor self-extracting archive"
REPLACE_DIALOG="Confirm file replace"
RENAME_DIALOG="Rename"
VOLUME_DIALOG="Next volume is required"

# Keeps a picture of the window titled $1 as $SHOTS/$2.png when SHOTS is set.
shoot() {
  [ -n "${SHOTS:-}" ] || return 0
  local id
  id=$(wait_for_window "$1") || return 0
  sleep 0.5
  mkdir -p "$SHOTS"
  import -display "$DISPLAY" -window "$id" "$SHOTS/$2.png" 2>/dev/null || true
}

# The source tree: three small files.
make_source() {
  rm -rf "$1"
  mkdir -p "$1"
  printf 'new a\r\n' >"$1/a.txt"
  printf 'new b\r\n' >"$1/b.txt"
  printf 'new c\r\n' >"$1/c.txt"
}

# The destination holds older a.txt, b.txt and c.txt, c.txt read-only (the
# Windows read-only attribute under Wine).
prepare_existing() {
  rm -rf "$1"
  mkdir -p "$1"
  local name
  for name in a b c; do printf 'old %s.txt' "$name" >"$1/$name.txt"; done
  chmod a-w "$1/c.txt"
}

content() { cat "$1" 2>/dev/null | tr -d '\r'; }

# In the dialog titled $1: presses key $3 ($2 = key), or types text $3 and
# presses Return ($2 = text); then waits until that window has gone, so that
# the next key reaches the next dialog, not this one while it closes.
press_and_wait() {
  local id i
  id=$(wait_for_window "$1") || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.1
  if [ "$2" = text ]; then
    xdotool type --delay 20 "$3"
    xdotool key Return
  else
    xdotool key "$3"
  fi
  for i in $(seq 1 100); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 15 s for the module to end; a question still open then is
# answered with Escape (Cancel) and counted in EXTRA_QUESTION, and the start
# dialog that stays after a cancelled run is closed with its Cancel button.
wait_module_or_cancel() {
  local i
  for i in $(seq 1 150); do
    kill -0 "$MODULE_PID" 2>/dev/null || break
    sleep 0.1
  done
  EXTRA_QUESTION=0
  local title
  for i in 1 2 3; do
    kill -0 "$MODULE_PID" 2>/dev/null || break
    EXTRA_QUESTION=1
    for title in "$RENAME_DIALOG" "$REPLACE_DIALOG"; do
      if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
        press_key_in_window "$title" Escape
        sleep 1
      fi
    done
    # The start dialog kept open after a cancelled run pumps its messages
    # without the dialog keys (Esc does nothing there): its Cancel button is
    # clicked, 68 and 18 pixels from the bottom right corner.
    if xdotool search --onlyvisible --name "^$START_DIALOG\$" >/dev/null 2>&1; then
      local id
      id=$(wait_for_window "$START_DIALOG")
      eval "$(xdotool getwindowgeometry --shell "$id")"
      xdotool mousemove $((X + WIDTH - 68)) $((Y + HEIGHT - 18)) click 1
      sleep 1
    fi
  done
  wait_module
}

case_license() {
  local src="$SESSION_DIR/lic src" dest="$SESSION_DIR/lic dest"
  make_source "$src"
  printf 'License=Terms of use\r\n{\r\n<b>You agree</b> to everything.\r\n}\r\n' >"$SESSION_DIR/license.txt"
  "$KOVPACK" create --quiet "$SESSION_DIR/license.exe" --sfx "$MODULE" --script "$SESSION_DIR/license.txt" "$src"

  rm -rf "$dest"
  MODULE="$SESSION_DIR/license.exe" run_module -s2 "-d$(wine_path "$dest")"
  shoot "Terms of use" license-dialog
  press_key_in_window "Terms of use" Escape || fail "license: no license dialog"
  wait_module
  expect "license declined: exit code 255" [ "$MODULE_EXIT" = 255 ]
  expect "license declined: nothing extracted" [ ! -e "$dest/a.txt" ]

  MODULE="$SESSION_DIR/license.exe" run_module -s2 "-d$(wine_path "$dest")"
  press_key_in_window "Terms of use" Return || fail "license: no license dialog"
  wait_module
  expect "license accepted: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "license accepted: installed" [ "$(content "$dest/a.txt")" = "new a" ]
}

# Runs the overwrite installer into a prepared destination, answering one
# question per argument: "replace:KEY", "rename:KEY", or "rename:=NAME", which
# types NAME over the new name and confirms it; sets MODULE_EXIT and
# EXTRA_QUESTION (1 when a question came that was not expected).
OVERWRITE_DEST=
answer_overwrite() {
  prepare_existing "$OVERWRITE_DEST"
  MODULE="$SESSION_DIR/overwrite.exe" run_module -s2 "-d$(wine_path "$OVERWRITE_DEST")"
  local step dialog key
  for step in "$@"; do
    dialog=${step%%:*}
    key=${step#*:}
    if [ "$dialog" = rename ] && [ "${key:0:1}" = "=" ]; then
      press_and_wait "$RENAME_DIALOG" text "${key:1}" || { fail "no rename dialog for $step"; break; }
    elif [ "$dialog" = rename ]; then
      press_and_wait "$RENAME_DIALOG" key "$key" || { fail "no rename dialog for $step"; break; }
    else
      press_and_wait "$REPLACE_DIALOG" key "$key" || { fail "no overwrite question for $step"; break; }
    fi
  done
  wait_module_or_cancel
}

case_overwrite() {
  local src="$SESSION_DIR/ow src" d="$SESSION_DIR/ow dest"
  OVERWRITE_DEST=$d
  make_source "$src"
  "$KOVPACK" create --quiet "$SESSION_DIR/overwrite.exe" --sfx "$MODULE" "$src"

  prepare_existing "$d"
  MODULE="$SESSION_DIR/overwrite.exe" run_module -s2 "-d$(wine_path "$d")"
  shoot "$REPLACE_DIALOG" replace-dialog
  press_key_in_window "$REPLACE_DIALOG" r
  shoot "$RENAME_DIALOG" rename-dialog
  press_key_in_window "$RENAME_DIALOG" Escape
  press_key_in_window "$REPLACE_DIALOG" Escape
  wait_module_or_cancel

  answer_overwrite replace:y replace:n replace:y
  expect "yes, no, yes: exit 0" [ "$MODULE_EXIT" = 0 ]
  expect "yes, no, yes: a replaced" [ "$(content "$d/a.txt")" = "new a" ]
  expect "yes, no, yes: b kept" [ "$(content "$d/b.txt")" = "old b.txt" ]
  expect "yes, no, yes: read-only c replaced" [ "$(content "$d/c.txt")" = "new c" ]
  expect "yes, no, yes: no question left" [ "$EXTRA_QUESTION" = 0 ]

  answer_overwrite replace:a
  expect "yes to all: exit 0" [ "$MODULE_EXIT" = 0 ]
  expect "yes to all: every file replaced after one question" \
    [ "$(content "$d/a.txt")$(content "$d/b.txt")$(content "$d/c.txt")" = "new anew bnew c" ]
  expect "yes to all: asked once" [ "$EXTRA_QUESTION" = 0 ]

  answer_overwrite replace:l
  expect "no to all: exit 1 (nothing extracted)" [ "$MODULE_EXIT" = 1 ]
  expect "no to all: every file kept after one question" \
    [ "$(content "$d/a.txt")$(content "$d/b.txt")$(content "$d/c.txt")" = "old a.txtold b.txtold c.txt" ]
  expect "no to all: asked once" [ "$EXTRA_QUESTION" = 0 ]

  answer_overwrite replace:r "rename:=renamed.txt" replace:r rename:Escape replace:n replace:n
  expect "rename: exit 0" [ "$MODULE_EXIT" = 0 ]
  expect "rename: a kept" [ "$(content "$d/a.txt")" = "old a.txt" ]
  expect "rename: written under the new name" [ "$(content "$d/renamed.txt")" = "new a" ]
  expect "rename then cancel: asked again, then b kept" [ "$(content "$d/b.txt")" = "old b.txt" ]
  expect "rename: no question left" [ "$EXTRA_QUESTION" = 0 ]

  # Cancel ends the run; the start dialog then stays with its log until closed.
  answer_overwrite replace:y replace:c
  expect "cancel: exit 255 (was $MODULE_EXIT)" [ "$MODULE_EXIT" = 255 ]
  expect "cancel: a replaced before" [ "$(content "$d/a.txt")" = "new a" ]
  expect "cancel: b kept" [ "$(content "$d/b.txt")" = "old b.txt" ]
  expect "cancel: no partial file" [ "$(ls "$d" | tr '\n' ' ')" = "a.txt b.txt c.txt " ]
}

case_next_volume() {
  local src="$SESSION_DIR/vol src" dest="$SESSION_DIR/vol dest" size
  mkdir -p "$src"
  head -c 150000 /dev/urandom >"$src/big.bin"
  size=$(( $(stat -c %s "$MODULE") + 60000 ))
  "$KOVPACK" create --quiet "$SESSION_DIR/vol.exe" --sfx "$MODULE" --method stored --volume-size "$size" "$src"
  local second
  second=$(ls "$SESSION_DIR" | grep -i '^vol\.part2' | head -n 1)
  [ -n "$second" ] || { fail "next volume: no second volume made ($(ls "$SESSION_DIR" | tr '\n' ' '))"; return; }
  mkdir -p "$SESSION_DIR/moved"
  mv "$SESSION_DIR/$second" "$SESSION_DIR/moved/"
  local first
  first=$(ls "$SESSION_DIR" | grep -i '^vol\.part1' | head -n 1)

  rm -rf "$dest"
  MODULE="$SESSION_DIR/$first" run_module -s2 "-d$(wine_path "$dest")"
  shoot "$VOLUME_DIALOG" next-volume-dialog
  press_key_in_window "$VOLUME_DIALOG" alt+b || fail "next volume: no dialog"
  wait_for_window "Next volume" >/dev/null || fail "next volume: no open-file dialog"
  sleep 1
  xdotool type --delay 20 "$(wine_path "$SESSION_DIR/moved/$second")"
  xdotool key Return
  sleep 1
  press_key_in_window "$VOLUME_DIALOG" Return
  wait_module
  expect "next volume, browsed: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "next volume, browsed: file complete" cmp "$src/big.bin" "$dest/big.bin"

  rm -rf "$dest"
  MODULE="$SESSION_DIR/$first" run_module -s2 "-d$(wine_path "$dest")"
  press_key_in_window "$VOLUME_DIALOG" Escape || fail "next volume: no dialog"
  # The split file fails its check: the summary, then the start dialog with its log.
  press_key_in_window "Error" Return
  press_key_in_window "$START_DIALOG" Escape
  wait_module
  expect "next volume, cancelled: exit code 3" [ "$MODULE_EXIT" = 3 ]
  expect "next volume, cancelled: no partial file" [ ! -e "$dest/big.bin" ]
}

# A riched20.dll beside the installer that leaves a mark when it is loaded.
# Wine prefers its own system libraries unless told otherwise: the override
# makes it search as Windows does. A small program that loads the library by
# name shows that the mark would appear.
case_planted_library() {
  local folder="$SESSION_DIR/downloads" dest="$SESSION_DIR/planted dest" mark="$SESSION_DIR/planted-loaded"
  mkdir -p "$folder"
  cat >"$SESSION_DIR/planted.c" <<EOC
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID r) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE f = CreateFileA("$(wine_path "$mark" | sed 's/\\/\\\\/g')", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  return TRUE;
}
EOC
  printf '#include <windows.h>\nint main(void) { return LoadLibraryA("riched20.dll") ? 0 : 1; }\n' >"$SESSION_DIR/loader.c"
  x86_64-w64-mingw32-gcc -shared -o "$folder/riched20.dll" "$SESSION_DIR/planted.c" || { fail "planted: no DLL built"; return; }
  x86_64-w64-mingw32-gcc -o "$folder/loader.exe" "$SESSION_DIR/loader.c"
  local src="$SESSION_DIR/planted src"
  make_source "$src"
  "$KOVPACK" create --quiet "$folder/setup.exe" --sfx "$MODULE" "$src"

  rm -f "$mark"
  ( cd "$folder" && WINEDLLOVERRIDES="riched20,riched32=n,b" timeout 60 "$WINE64" loader.exe ) >/dev/null 2>&1
  expect "planted: a program that loads it by name takes the planted one (control)" [ -e "$mark" ]

  rm -f "$mark"
  RUN_DIR=$folder MODULE="$folder/setup.exe" WINEDLLOVERRIDES="riched20,riched32=n,b" \
    run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "planted: the installer runs" [ "$MODULE_EXIT" = 0 ]
  expect "planted: the planted library is not loaded" [ ! -e "$mark" ]
}

# The width of the module's picture in the license dialog, in screen pixels:
# the dark pixels of one row across the dialog's left fifth, which holds only
# the picture.
picture_width() {
  local id shot="$SESSION_DIR/picture.png"
  id=$(wait_for_window "Terms of use") || return 1
  sleep 0.5
  import -display "$DISPLAY" -window "$id" "$shot" 2>/dev/null || return 1
  local width height
  read -r width height < <(identify -format '%w %h' "$shot")
  convert "$shot" -crop "$((width / 5))x1+0+$((height * 2 / 5))" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:round((1 - mean) * w)]' info:
}

# At 192 DPI the dialogs grow with their font, and the picture with them.
case_picture_at_192_dpi() {
  local src="$SESSION_DIR/dpi src" at96 at192
  make_source "$src"
  printf 'License=Terms of use\r\n{\r\nYou agree.\r\n}\r\n' >"$SESSION_DIR/dpi.txt"
  "$KOVPACK" create --quiet "$SESSION_DIR/dpi.exe" --sfx "$MODULE" --script "$SESSION_DIR/dpi.txt" "$src"
  local dpi
  for dpi in 96 192; do
    set_wine_dpi $dpi
    MODULE="$SESSION_DIR/dpi.exe" run_module -s2 "-d$(wine_path "$SESSION_DIR/dpi dest")"
    local width
    width=$(picture_width) || width=0
    press_key_in_window "Terms of use" Escape
    wait_module
    if [ $dpi = 96 ]; then at96=$width; else at192=$width; fi
  done
  set_wine_dpi "${WINE_DPI:-96}"
  echo "      picture: $at96 pixels wide at 96 DPI, $at192 at 192 DPI"
  expect "192 DPI: the picture is shown at 96 DPI ($at96 pixels)" [ "$at96" -gt 40 ]
  expect "192 DPI: the picture is twice as wide ($at192 pixels)" \
    [ "$at192" -ge $((at96 * 19 / 10)) -a "$at192" -le $((at96 * 21 / 10)) ]
}

CASES="case_license case_overwrite case_next_volume case_planted_library case_picture_at_192_dpi"
if [ -n "${ONLY:-}" ]; then CASES=$ONLY; fi

run_cases "wine questions" $CASES
