#!/bin/bash
# Formatted start texts and translations under Wine:
#   tests/wine/translation_test.sh [MODULE]     (default build/win64/zendor-sfx.exe)
# Installers made by `kovpack create` with the Windows module: a script's HTML
# start text (in the browser control when Wine has its HTML engine, else in the
# plain fallback, which the test names), the German translation of
# samples/languages (texts read back from the start and password dialogs), a size entry of 120*110
# (the dialog's size read back with xdotool against the English one), and the
# right-to-left Hebrew translation. Each case leaves a screenshot in
# $SCREENSHOT_DIR (default: the session folder; docs/ holds the README's).
# Exits 77 (skipped) when the module, kovpack, iconv or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
LANGUAGES=$(realpath -m "$here/../../samples/languages")
use_built "${1:-}"
for tool in x86_64-w64-mingw32-gcc iconv convert; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is needed"
    exit $SKIP
  fi
done

ENGLISH_TITLE="Zendor self-extracting archive"

# Packs samples/hello into installer $1 with the options that follow.
make_installer() {
  local out=$1
  shift
  "$KOVPACK" create --quiet "$out" --sfx "$MODULE" "$@" "$here/../../samples/hello"
}

window_text() {
  "$WINE64" "$SESSION_DIR/window_text.exe" "$1" 2>/dev/null | tr -d '\r'
}

# The outer size of the window titled $1 as "WIDTHxHEIGHT".
window_size() {
  local id
  id=$(wait_for_window "$1") || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "${WIDTH}x${HEIGHT}"
}

# A screenshot of the window titled $1 (the screen cut to it) as $2.png.
screenshot() {
  local out="${SCREENSHOT_DIR:-$SESSION_DIR}/$2.png"
  mkdir -p "$(dirname "$out")"
  sleep 1
  take_screenshot "$out"
  convert "$out" -trim +repage "$out"
  echo "      screenshot: $out"
}

# Runs installer $1 until its start dialog titled $2 shows, reads its texts into
# $SHOWN and its size into $SIZE, takes screenshot $3 (when given), cancels.
# With MODULE_LOCALE the module runs in that locale (and so its code page); the
# tools here keep theirs. WINDOW_PATTERN, when set, finds the window for xdotool
# instead of the title (whose regular expression may not match non-ASCII
# titles in the C locale).
show_and_cancel() {
  ( cd "$SESSION_DIR" && exec env ${MODULE_LOCALE:+LC_ALL=$MODULE_LOCALE} timeout 120 "$WINE64" "$1" \
      "-d$(wine_path "$SESSION_DIR/never installed")" ) >"$SESSION_DIR/module.out" 2>&1 &
  MODULE_PID=$!
  SHOWN=""
  SIZE=""
  local pattern=${WINDOW_PATTERN:-$2}
  if wait_for_window "$pattern" >/dev/null; then
    SHOWN=$(window_text "$2")
    SIZE=$(window_size "$pattern")
    [ -n "${3:-}" ] && screenshot "$2" "$3"
    press_key_in_window "$pattern" Escape
  fi
  wait_module
}

case_html_text() {
  printf 'Title=Formatted Text\r\nText=<html><b>Welcome</b> to <i>Zendor</i> &amp; friends<p>  </p>Second paragraph</html>\r\n' \
    >"$SESSION_DIR/html-script.txt"
  make_installer "$SESSION_DIR/html.exe" --script "$SESSION_DIR/html-script.txt"
  show_and_cancel "$SESSION_DIR/html.exe" "Formatted Text" start-dialog-html
  if grep -q '^KovHtmlClassName' <<<"$SHOWN"; then
    echo "      the browser control shows the text (Wine has its HTML engine)"
    expect "HTML text: the view lies over the log" grep -q '^KovHtmlClassName' <<<"$SHOWN"
  else
    echo "      the plain fallback shows the text (Wine has no HTML engine here)"
    # Tags dropped, the entity dropped and its spaces collapsed, the paragraph's
    # end two line breaks.
    expect "HTML text: the fallback's plain rendering" \
      grep -qix 'richedit 103: Welcome to Zendor friends \?' <<<"$SHOWN"
    expect "HTML text: the paragraph's end breaks the line" grep -qx 'Second paragraph' <<<"$SHOWN"
  fi
  expect "HTML text: cancelled, 255" [ "$MODULE_EXIT" = 255 ]
}

case_german() {
  iconv -f UTF-8 -t CP1252 "$LANGUAGES/german.txt" >"$SESSION_DIR/german-1252.txt"
  make_installer "$SESSION_DIR/german.exe" --language "$SESSION_DIR/german-1252.txt"
  show_and_cancel "$SESSION_DIR/german.exe" "Zendor selbstentpackendes Archiv" start-dialog-german
  echo "$SHOWN" >"$SESSION_DIR/german-window.txt"
  expect "German: the caption" grep -q '^#32770 0: Zendor selbstentpackendes Archiv' <<<"$SHOWN"
  expect "German: the buttons" grep -q 'Button 1: Installieren' <<<"$SHOWN"
  expect "German: Cancel" grep -q 'Button 2: Abbrechen' <<<"$SHOWN"
  expect "German: the label with its key letter" grep -q 'Static 65535: &Zielordner' <<<"$SHOWN"
  expect "German: the default start text from the messages" grep -q 'Klicken Sie auf Installieren' <<<"$SHOWN"
  expect "German: left to right" bash -c '! grep -q "layout: right-to-left" <<<"$1"' _ "$SHOWN"
  expect "German: cancelled, 255" [ "$MODULE_EXIT" = 255 ]
}

# The password dialog translates itself too: encrypted headers ask for the
# password before anything else (with -s1, without the start dialog).
case_german_password() {
  local shown
  make_installer "$SESSION_DIR/german-locked.exe" --language "$SESSION_DIR/german-1252.txt" \
    --password secret --encrypt-headers
  MODULE="$SESSION_DIR/german-locked.exe" run_module -s1 "-d$(wine_path "$SESSION_DIR/never installed")"
  if wait_for_window "Passwort eingeben" >/dev/null; then
    shown=$(window_text "Passwort eingeben")
    screenshot "Passwort eingeben" password-dialog-german
    press_key_in_window "Passwort eingeben" Escape
  fi
  wait_module
  expect "German password dialog: the label" grep -q 'Static 65535: &Passwort für die verschlüsselte Datei:' <<<"$shown"
  expect "German password dialog: Cancel" grep -q 'Button 2: Abbrechen' <<<"$shown"
  expect "German password dialog: cancelled, 255" [ "$MODULE_EXIT" = 255 ]
}

# The size entry 120*110: the dialog's client area 20 % wider and 10 % higher.
case_scaled() {
  local english scaled ew eh sw sh
  make_installer "$SESSION_DIR/english.exe"
  show_and_cancel "$SESSION_DIR/english.exe" "$ENGLISH_TITLE"
  english=$SIZE
  printf '***messages***\n3478d231="120*110"\n' >"$SESSION_DIR/scaled.txt"
  make_installer "$SESSION_DIR/scaled.exe" --language "$SESSION_DIR/scaled.txt"
  show_and_cancel "$SESSION_DIR/scaled.exe" "$ENGLISH_TITLE" start-dialog-scaled
  scaled=$SIZE
  echo "      English window ${english}, scaled ${scaled}"
  ew=${english%x*} eh=${english#*x} sw=${scaled%x*} sh=${scaled#*x}
  # The frame is not scaled, so the outer ratios lie a little below 1.2 and 1.1.
  expect "120*110: wider by 15 to 20 %" [ $((sw * 100)) -ge $((ew * 115)) -a $((sw * 100)) -le $((ew * 121)) ]
  expect "120*110: higher by 5 to 10 %" [ $((sh * 100)) -ge $((eh * 105)) -a $((sh * 100)) -le $((eh * 111)) ]
}

case_right_to_left() {
  local title
  iconv -f UTF-8 -t CP1255 "$LANGUAGES/hebrew.txt" >"$SESSION_DIR/hebrew-1255.txt"
  make_installer "$SESSION_DIR/hebrew.exe" --language "$SESSION_DIR/hebrew-1255.txt"
  title=$(sed -n 's/^88355606="\(.*\)"$/\1/p' "$LANGUAGES/hebrew.txt")
  # The translation is in the Hebrew code page: the module runs with it.
  MODULE_LOCALE=he_IL.UTF-8 WINDOW_PATTERN='.* Zendor .*' show_and_cancel "$SESSION_DIR/hebrew.exe" "$title" start-dialog-hebrew
  echo "$SHOWN" >"$SESSION_DIR/hebrew-window.txt"
  expect "Hebrew: the caption" grep -qF "#32770 0: $title" <<<"$SHOWN"
  expect "Hebrew: laid out right to left" grep -q '^layout: right-to-left' <<<"$SHOWN"
  expect "Hebrew: the Install button" grep -qF "Button 1: $(sed -n 's/^077e53df="\(.*\)"$/\1/p' "$LANGUAGES/hebrew.txt")" <<<"$SHOWN"
  expect "Hebrew: cancelled, 255" [ "$MODULE_EXIT" = 255 ]
}

prepare() {
  x86_64-w64-mingw32-gcc -municode -O1 -o "$SESSION_DIR/window_text.exe" "$here/window_text.c"
  start_window_manager
}

CASES="prepare case_html_text case_german case_german_password case_scaled case_right_to_left"

run_cases "wine translation" $CASES
