# Helpers for tests that run the Windows module under Wine. Source this file;
# it sets up one session per test run:
#   wine_session_start   - a fresh WINEPREFIX under /tmp, Xvfb on a free display,
#                          a persistent wineserver (so each start takes ~1 s)
#   run_module ARGS...   - runs the module (MODULE) in the background; wait_module
#                          then puts its exit code into MODULE_EXIT
#   wait_for_window NAME - waits until a visible window with that title exists
#   click_in_window NAME X Y - clicks at X,Y inside that window
#   press_key_in_window NAME KEY - types KEY (xdotool's name, e.g. Return or
#                          Escape) into that window; the pointer is moved over
#                          it first, since without a window manager keyboard
#                          input goes to the window under the pointer
#   take_screenshot FILE - the whole virtual screen as PNG
#   start_window_manager - openbox, for title bars and keyboard focus as on a
#                          desktop (the tests run without one)
#   wine_path PATH       - the Wine (Z:) form of a Linux path
#   WINE_DPI=192         - (set before the session starts) the screen's DPI
# wine_session_stop runs on exit. Needs wine64 (/usr/lib/wine/wine64), Xvfb,
# xdotool and ImageMagick's import; 32-bit Windows programs cannot run here.

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=-all
export WINEARCH=win64

# Exit code that CTest reads as "skipped".
SKIP=77

wine_tools_present() {
  local tool
  for tool in "$WINE64" "$WINESERVER" Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "missing: $tool"
      return 1
    fi
  done
}

wine_session_start() {
  SESSION_DIR=$(mktemp -d /tmp/zendor-wine.XXXXXX)
  export WINEPREFIX="$SESSION_DIR/prefix"
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  local dpi=${WINE_DPI:-96}
  # The screen grows with the DPI, as a real screen at 200% is larger too.
  Xvfb ":$n" -screen 0 "$((1024 * dpi / 96))x$((768 * dpi / 96))x24" -nolisten tcp >"$SESSION_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  trap wine_session_stop EXIT
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p
  local started=$SECONDS
  "$WINE64" wineboot -i >"$SESSION_DIR/wineboot.log" 2>&1
  if [ -n "${WINE_DPI:-}" ]; then set_wine_dpi "$WINE_DPI"; fi
  keep_wine_running
  echo "wine session: prefix $WINEPREFIX, display $DISPLAY, prefix made in $((SECONDS - started)) s"
}

# The screen's DPI that programs started from now on see (96 is 100%, 192 is
# 200%): Wine takes it from LogPixels.
set_wine_dpi() {
  "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >>"$SESSION_DIR/wineboot.log" 2>&1
}

# Once the last Windows process of a prefix has ended, the next one takes about
# ten seconds longer to start. A command interpreter that waits for input on a
# pipe held open here keeps one running for the whole session; closing the pipe
# ends it.
keep_wine_running() {
  mkfifo "$SESSION_DIR/keeper"
  "$WINE64" cmd.exe <"$SESSION_DIR/keeper" >"$SESSION_DIR/keeper.log" 2>&1 &
  KEEPER_PID=$!
  exec {KEEPER_FD}>"$SESSION_DIR/keeper"
}

wine_session_stop() {
  if [ -n "${KEEPER_FD:-}" ]; then exec {KEEPER_FD}>&-; fi
  if [ -n "${KEEPER_PID:-}" ]; then kill "$KEEPER_PID" 2>/dev/null || true; fi
  if [ -n "${WM_PID:-}" ]; then kill "$WM_PID" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ]; then "$WINESERVER" -k >/dev/null 2>&1 || true; fi
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${SESSION_DIR:-}" ] && [ -z "${KEEP_WINE_SESSION:-}" ]; then rm -rf "$SESSION_DIR"; fi
}

wine_path() {
  printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"
}

# Runs the module with the given arguments in the background, in folder
# $RUN_DIR (default: the session folder), with a time limit.
run_module() {
  ( cd "${RUN_DIR:-$SESSION_DIR}" && exec timeout 120 "$WINE64" "$MODULE" "$@" ) \
    >"$SESSION_DIR/module.out" 2>&1 &
  MODULE_PID=$!
}

# Waits for the module started by run_module and puts its exit code into
# MODULE_EXIT (not in a $(...) subshell: the module is this shell's child).
wait_module() {
  MODULE_EXIT=0
  wait "$MODULE_PID" || MODULE_EXIT=$?
}

# Prints the id of a visible window titled NAME, waiting up to 30 s.
wait_for_window() {
  local i id
  for i in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window named '$1' appeared" >&2
  # What the module said, and the windows there are, tell a slow window from a
  # run that opened none.
  if [ -s "${SESSION_DIR:-}/module.out" ]; then
    echo "  module output so far:" >&2
    tail -n 20 "$SESSION_DIR/module.out" | sed 's/^/    /' >&2
  fi
  echo "  visible windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
  return 1
}

# Clicks at X,Y relative to the top-left corner of the window titled NAME.
click_in_window() {
  local id x y
  id=$(wait_for_window "$1") || return 1
  sleep 0.3  # let the window finish painting and take input
  eval "$(xdotool getwindowgeometry --shell "$id")"
  x=$((X + $2))
  y=$((Y + $3))
  xdotool mousemove "$x" "$y" click 1
}

press_key_in_window() {
  local id
  id=$(wait_for_window "$1") || return 1
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.1
  xdotool key "$2"
}

start_window_manager() {
  command -v openbox >/dev/null 2>&1 || return 0
  openbox >"$SESSION_DIR/openbox.log" 2>&1 &
  WM_PID=$!
  sleep 1
}

take_screenshot() {
  import -display "$DISPLAY" -window root "$1"
}
