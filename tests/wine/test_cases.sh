# What every Wine test script shares: skipping when something is not built,
# counting passed and failed checks, and running the cases. Source it after
# wine_session.sh.
#   require_built FILE...  - exits 77 (skipped) when a file or the Wine tools are missing
#   expect NAME COMMAND... - passes when COMMAND succeeds; a failure shows the module's output
#   run_cases TITLE CASE...- starts the session, runs each case function, prints the tally
#                            and returns non-zero when a check failed

passed=0
failed=0

require_built() {
  local needed
  for needed in "$@"; do
    if [ ! -f "$needed" ]; then
      echo "SKIPPED: $needed is not built"
      exit $SKIP
    fi
  done
  if ! wine_tools_present; then
    echo "SKIPPED: the Wine tools are not installed"
    exit $SKIP
  fi
}

pass() {
  echo "PASS: $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAIL: $1"
  sed 's/^/    module output: /' "$SESSION_DIR/module.out" 2>/dev/null
  failed=$((failed + 1))
}

expect() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

run_cases() {
  local title=$1 name started
  shift
  wine_session_start
  for name in "$@"; do
    started=$SECONDS
    "$name"
    echo "      ($name took $((SECONDS - started)) s)"
  done
  echo "$title: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
