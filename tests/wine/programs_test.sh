#!/bin/bash
# Setup programs, the temporary folder, shortcuts and the elevated restart
# under Wine:
#   tests/wine/programs_test.sh [MODULE]     (default build/win64/zendor-sfx.exe)
# Installers made by `kovpack create --script` start a probe program of the
# test's own (probes/program_probe.c), which records its arguments, its current
# folder and what is in it, sfxcmd and sfxname: Setup with quotes, a slash and
# -SP; Presetup before the extraction, with the ".exe" rule; a setup
# information file run with the verb "Install"; TempMode, whose folder is gone
# afterwards, twice while an earlier folder exists, and cancelled from a folder
# named KovSFXmine (which survives); shortcuts of each kind read back from the
# .lnk files (probes/link_reader.c); and the elevated restart, whose copy gets
# a typed password without it being on its command line.
# Exits 77 (skipped) when the module, kovpack or the Wine tools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/test_cases.sh"
use_built "${1:-}"
if ! command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1; then
  echo "SKIPPED: x86_64-w64-mingw32-gcc is needed for the probes"
  exit $SKIP
fi

START_DIALOG="Zendor self-extracting archive"

# Packs folder $2 into installer $1 with the script given as text in $3.
make_installer() {
  printf '%b' "$3" >"$SESSION_DIR/script.txt"
  "$KOVPACK" create --quiet "$1" --sfx "$MODULE" --script "$SESSION_DIR/script.txt" "${@:4}" "$2"
}

# The probe's log of this case: PROBE_LOG (Linux path), exported to the module
# and so to the programs it starts.
new_probe_log() {
  PROBE_LOG="$SESSION_DIR/probe-$1.log"
  rm -f "$PROBE_LOG"
  export ZENDOR_PROBE_LOG
  ZENDOR_PROBE_LOG=$(wine_path "$PROBE_LOG")
}

# Waits up to 20 s until the log holds $1 runs; prints the count.
probe_runs() {
  local i count=0
  for i in $(seq 1 100); do
    count=$(grep -c '^end' "$PROBE_LOG" 2>/dev/null)
    [ "${count:-0}" -ge "$1" ] && break
    sleep 0.2
  done
  echo "${count:-0}"
}

# The runs of the log, one line each: "arg|arg|... @ folder @ files @ sfxcmd @ sfxname".
probe_summary() {
  tr -d '\r' <"$PROBE_LOG" | awk '
    /^arg=/ { args = args (args == "" ? "" : "|") substr($0, 5) }
    /^folder=/ { folder = substr($0, 8) }
    /^files=/ { files = substr($0, 7) }
    /^sfxcmd=/ { cmd = substr($0, 8) }
    /^sfxname=/ { name = substr($0, 9) }
    /^end/ { print args " @ " folder " @ " files " @ " cmd " @ " name; args = ""; folder = ""; files = ""; cmd = ""; name = "" }'
}

# The Linux path of a Windows path.
unix_path() {
  "$WINE64" winepath -u "$1" 2>/dev/null | tr -d '\r'
}

case_setup() {
  local payload="$SESSION_DIR/setup payload" dest="$SESSION_DIR/installed setup" runs
  mkdir -p "$payload/sub dir"
  cp "$SESSION_DIR/probe.exe" "$payload/sub dir/probe.exe"
  cp "$SESSION_DIR/probe.exe" "$payload/probe.exe"
  make_installer "$SESSION_DIR/setup.exe" "$payload" \
    'Setup="sub dir\\probe.exe" one "two words"\r\nSetup=probe.exe/opt\r\n'
  new_probe_log setup
  MODULE="$SESSION_DIR/setup.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "Setup: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "Setup: both programs ran" [ "$(probe_runs 2)" = 2 ]
  runs=$(probe_summary)
  echo "$runs" >"$SESSION_DIR/setup-runs.txt"
  expect "Setup: a quoted program with spaces, parameters in quotes" \
    grep -qF "one|two words @ $(wine_path "$dest") @ " <<<"$runs"
  expect "Setup: a slash after the name starts the parameters" grep -qF "/opt @ $(wine_path "$dest") @ " <<<"$runs"
  expect "Setup: sfxcmd holds the module's command line" \
    grep -qF " @ \"$(wine_path "$SESSION_DIR/setup.exe")\" -s1 \"-d$(wine_path "$dest")\" @ " <<<"$runs"
  expect "Setup: sfxname names the module" grep -qF " @ $(wine_path "$SESSION_DIR/setup.exe")" <<<"$(sed 's/.* @ / @ /' <<<"$runs")"

  # A fresh folder: in the first one every file exists, and the script leaves
  # the overwrite question to the user, which a silent run still asks.
  new_probe_log setup-sp
  MODULE="$SESSION_DIR/setup.exe" run_module -s1 "-d$(wine_path "$dest sp")" '-sp-x -y'
  wait_module
  expect "-SP: exit code 0" [ "$MODULE_EXIT" = 0 ]
  expect "-SP: both programs ran" [ "$(probe_runs 2)" = 2 ]
  expect "-SP: its text replaces the parameters of every command" \
    [ "$(probe_summary | grep -c '^-x|-y @ ')" = 2 ]
}

case_presetup() {
  local payload="$SESSION_DIR/presetup payload" dest="$SESSION_DIR/installed presetup" runs
  mkdir -p "$payload"
  printf 'payload' >"$payload/readme.txt"
  # Named without its ".exe"; one that exists nowhere is skipped.
  make_installer "$SESSION_DIR/presetup.exe" "$payload" \
    "Presetup=zendor-missing-program first\r\nPresetup=$(wine_path "$SESSION_DIR/probe" | sed 's/\\/\\\\/g') before\r\n"
  new_probe_log presetup
  export ZENDOR_PROBE_SLEEP=1500
  MODULE="$SESSION_DIR/presetup.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  unset ZENDOR_PROBE_SLEEP
  expect "Presetup: exit code 0" [ "$MODULE_EXIT" = 0 ]
  runs=$(probe_summary)
  expect "Presetup: only the existing program ran, and was waited for ($runs)" [ "$(wc -l <<<"$runs")" = 1 ]
  expect "Presetup: it saw no extracted file yet" grep -qxF "before @ $(wine_path "$dest") @  @ $(sed 's/.* @ \(.*\) @ .*/\1/' <<<"$runs") @ $(sed 's/.* @ //' <<<"$runs")" <<<"$runs"
  expect "Presetup: the files were extracted after it" [ -f "$dest/readme.txt" ]
}

case_inf() {
  local payload="$SESSION_DIR/inf payload" dest="$SESSION_DIR/installed inf" i value=
  mkdir -p "$payload"
  printf '[Version]\r\nSignature="$Windows NT$"\r\n\r\n[DefaultInstall]\r\nAddReg=Zendor.AddReg\r\n\r\n[Zendor.AddReg]\r\nHKCU,"Software\\ZendorInfTest",Installed,,"by inf"\r\n' \
    >"$payload/setup.inf"
  make_installer "$SESSION_DIR/inf.exe" "$payload" 'Setup=setup.inf\r\n'
  MODULE="$SESSION_DIR/inf.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect ".inf: exit code 0" [ "$MODULE_EXIT" = 0 ]
  for i in $(seq 1 30); do
    value=$("$WINE64" reg query 'HKCU\Software\ZendorInfTest' /v Installed 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
    [ -n "$value" ] && break
    sleep 0.5
  done
  expect ".inf: installed with the verb Install (value '$value')" [ "$value" = "by inf" ]
}

case_temp_mode() {
  local payload="$SESSION_DIR/temp payload" runs folder first temp i
  mkdir -p "$payload"
  cp "$SESSION_DIR/probe.exe" "$payload/probe.exe"
  make_installer "$SESSION_DIR/temp.exe" "$payload" 'TempMode\r\nSetup=probe.exe in-temp\r\n'
  new_probe_log temp
  export ZENDOR_PROBE_SLEEP=3000
  MODULE="$SESSION_DIR/temp.exe" run_module -s1
  # While the setup program runs, a link to a folder outside appears in the
  # temporary folder: the removal must take the link, not what it points to.
  temp=$(unix_path "$("$WINE64" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
  mkdir -p "$SESSION_DIR/outside"
  printf 'outside' >"$SESSION_DIR/outside/keep.txt"
  for i in $(seq 1 100); do
    [ -f "$temp/KovSFX0/probe.exe" ] && break
    sleep 0.1
  done
  ln -s "$SESSION_DIR/outside" "$temp/KovSFX0/link"
  wait_module
  expect "TempMode: exit code 0" [ "$MODULE_EXIT" = 0 ]
  runs=$(probe_summary)
  folder=$(sed 's/^[^@]* @ \([^@]*\) @ .*/\1/' <<<"$runs")
  expect "TempMode: the setup program ran in KovSFX0 ($folder) and was waited for" grep -q '\\KovSFX0$' <<<"$folder"
  expect "TempMode: it saw the extracted files" grep -qE " @ (link )?probe.exe (link )? @ " <<<"$runs"
  first=$(unix_path "$folder")
  expect "TempMode: what a link in it pointed to stays" [ "$(cat "$SESSION_DIR/outside/keep.txt" 2>/dev/null)" = outside ]
  # Wine can remove a Linux link to a folder neither as a folder nor as a
  # file (Windows removes a junction or folder link as a folder): there the
  # link and so its folder stay.
  expect "TempMode: the folder is gone but for the link ($first: $(ls -A "$first" 2>/dev/null))" \
    [ -n "$first" -a "$(ls -A "$first" 2>/dev/null)" = "$([ -e "$first" ] && echo link)" ]
  rm -f "$first/link"
  rmdir "$first" 2>/dev/null

  # An existing KovSFX0 (not this run's) moves the run on to KovSFX1 and stays.
  mkdir -p "$first"
  printf 'mine' >"$first/keep.txt"
  new_probe_log temp2
  MODULE="$SESSION_DIR/temp.exe" run_module -s1
  wait_module
  unset ZENDOR_PROBE_SLEEP
  expect "TempMode again: exit code 0" [ "$MODULE_EXIT" = 0 ]
  folder=$(probe_summary | sed 's/^[^@]* @ \([^@]*\) @ .*/\1/')
  expect "TempMode again: the next number ($folder)" grep -q '\\KovSFX1$' <<<"$folder"
  expect "TempMode again: its folder is gone" [ ! -e "$(unix_path "$folder")" ]
  expect "TempMode again: the existing folder stays" [ "$(cat "$first/keep.txt" 2>/dev/null)" = mine ]
  rm -rf "$first"
}

case_temp_mode_cancelled() {
  local payload="$SESSION_DIR/temp payload" mine="$SESSION_DIR/KovSFXmine" temp
  printf 'mine' >"$SESSION_DIR/keep.txt"
  mkdir -p "$mine"
  printf 'mine' >"$mine/keep.txt"
  make_installer "$SESSION_DIR/temp-cancel.exe" "$payload" 'TempMode\r\nSilent=0\r\nTitle=Temp Cancel\r\n'
  cp "$SESSION_DIR/temp-cancel.exe" "$mine/"
  RUN_DIR="$mine" MODULE="$mine/temp-cancel.exe" run_module
  wait_for_window "Temp Cancel" >/dev/null
  temp=$(unix_path "$("$WINE64" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')")
  expect "TempMode cancelled: the folder was made when chosen" [ -d "$temp/KovSFX0" ]
  press_key_in_window "Temp Cancel" Escape
  wait_module
  expect "TempMode cancelled: exit code 255" [ "$MODULE_EXIT" = 255 ]
  expect "TempMode cancelled: the folder it started from survives" [ "$(cat "$mine/keep.txt" 2>/dev/null)" = mine ]
  expect "TempMode cancelled: its own folder is gone" [ ! -e "$temp/KovSFX0" ]
}

# What link_reader.exe reads from the link $2 of special folder $1, on one line.
read_link() {
  "$WINE64" "$SESSION_DIR/link_reader.exe" "$1" "$2" 2>/dev/null | tr -d '\r' | paste -sd'|'
}

case_shortcuts() {
  local payload="$SESSION_DIR/link payload" dest="$SESSION_DIR/installed links" d
  mkdir -p "$payload"
  cp "$SESSION_DIR/probe.exe" "$payload/app.exe"
  cp "$SESSION_DIR/probe.exe" "$payload/My Tool.exe"
  make_installer "$SESSION_DIR/links.exe" "$payload" \
    'Shortcut=P, "app.exe" --flag, Zendor Test, Program link, App Link, app.exe\r\nShortcut=S, My Tool.exe /x, , Menu link\r\nShortcut=T, app.exe /t, Zendor Startup, , Startup.LNK\r\nShortcut=Desktop, app.exe, , Desktop link,\r\n'
  MODULE="$SESSION_DIR/links.exe" run_module -s1 "-d$(wine_path "$dest")"
  wait_module
  expect "Shortcut: exit code 0" [ "$MODULE_EXIT" = 0 ]
  d=$(wine_path "$dest")
  read_link 2 'Zendor Test\App Link.lnk' >"$SESSION_DIR/link-p.txt"
  read_link 11 'x.lnk' >"$SESSION_DIR/link-s.txt"
  read_link 7 'Zendor Startup\Startup.LNK' >"$SESSION_DIR/link-t.txt"
  read_link 16 'app.exe.lnk' >"$SESSION_DIR/link-d.txt"
  expect "Shortcut P: in its folder, quoted target, arguments, icon ($(cat "$SESSION_DIR/link-p.txt"))" \
    [ "$(cat "$SESSION_DIR/link-p.txt")" = "target=$d\\app.exe|arguments=--flag|description=Program link|folder=$d|icon=app.exe,0" ]
  expect "Shortcut S: the longest existing prefix is the target, the name from after the slash ($(cat "$SESSION_DIR/link-s.txt"))" \
    [ "$(cat "$SESSION_DIR/link-s.txt")" = "target=$d\\My Tool.exe|arguments=/x|description=Menu link|folder=$d|icon=,0" ]
  expect "Shortcut T: the slash starts the arguments, no second .lnk ($(cat "$SESSION_DIR/link-t.txt"))" \
    [ "$(cat "$SESSION_DIR/link-t.txt")" = "target=$d\\app.exe|arguments=/t|description=|folder=$d|icon=,0" ]
  expect "Shortcut D: on the desktop ($(cat "$SESSION_DIR/link-d.txt"))" \
    [ "$(cat "$SESSION_DIR/link-d.txt")" = "target=$d\\app.exe|arguments=|description=Desktop link|folder=$d|icon=,0" ]
}

PASSWORD='Typed 42'

# Types the password into the password dialog and confirms it.
answer_password_dialog() {
  local id
  id=$(wait_for_window "Enter password") || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.1
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# The Linux command lines of the running copies started with -el.
elevated_copies() {
  ps -eo args | grep -F -- '-el -s2' | grep -v grep
}

# A destination that refuses new entries (root may write anywhere else) makes
# the first copy restart the module elevated. The password typed there (for
# the encrypted headers) reaches the copy, which asks for none, but never
# through its command line. Wine starts the "runas" copy without elevation, so
# the copy fails too; the first copy then ends with the copy's exit code.
case_elevated() {
  local payload="$SESSION_DIR/elevated payload" dest="$SESSION_DIR/installed elevated" i copies=
  if ! command -v chattr >/dev/null 2>&1; then
    echo "SKIPPED: chattr is needed for the elevated restart"
    return
  fi
  mkdir -p "$payload" "$dest"
  printf 'payload' >"$payload/readme.txt"
  make_installer "$SESSION_DIR/elevated.exe" "$payload" 'Title=Elevated\r\n' --password "$PASSWORD" --encrypt-headers
  chattr +i "$dest" || { echo "SKIPPED: chattr +i does not work here"; return; }
  MODULE="$SESSION_DIR/elevated.exe" run_module "-d$(wine_path "$dest")"
  answer_password_dialog "$PASSWORD" || fail "elevated: no password dialog appeared"
  press_key_in_window "Elevated" Return
  for i in $(seq 1 100); do
    copies=$(elevated_copies)
    [ -n "$copies" ] && break
    sleep 0.2
  done
  echo "$copies" >"$SESSION_DIR/elevated-copies.txt"
  expect "elevated: the copy was started with -el -s2 and the destination ($copies)" \
    grep -qF -- "-el -s2 -d$(wine_path "$dest") -p -sp -elk" <<<"$copies"
  expect "elevated: the typed password is not on the copy's command line" bash -c '! grep -qF -- "$1" <<<"$2"' _ "$PASSWORD" "$copies"
  # The copy reports what it could not create; it asked for no password.
  wait_for_window "Error" >/dev/null
  expect "elevated: the copy took the password without asking" [ "$(xdotool search --onlyvisible --name '^Enter password$' | wc -l)" = 0 ]
  press_key_in_window "Error" Return 2>/dev/null
  sleep 1
  press_key_in_window "Elevated" Escape
  wait_module
  chattr -i "$dest"
  expect "elevated: the first copy ends with the copy's exit code ($MODULE_EXIT)" [ "$MODULE_EXIT" = 9 ]
}

# Runs first: the probes need the session's folder.
prepare() {
  x86_64-w64-mingw32-gcc -O1 -o "$SESSION_DIR/probe.exe" "$here/probes/program_probe.c"
  x86_64-w64-mingw32-gcc -O1 -o "$SESSION_DIR/link_reader.exe" "$here/probes/link_reader.c" -lole32 -luuid -lshell32
}

CASES=${ZENDOR_WINE_CASES:-"case_setup case_presetup case_inf case_temp_mode case_temp_mode_cancelled case_shortcuts case_elevated"}

run_cases "wine programs" prepare $CASES
