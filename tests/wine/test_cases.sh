# What every Wine test script shares: the session helpers (wine_session.sh),
# finding what was built and skipping when something is missing, counting passed
# and failed checks, and running the cases. Source it first.
#   use_built [MODULE] [FILE...] - MODULE: the argument, else the win64 build's
#                            module; KOVPACK: the environment's, else the native
#                            build's packer; exits 77 (skipped) when they, the
#                            FILEs or the Wine tools are missing
#   require_built FILE...  - exits 77 (skipped) when a file or the Wine tools are missing
#   expect NAME COMMAND... - passes when COMMAND succeeds; a failure shows the module's output
#   run_cases TITLE CASE...- starts the session, runs each case function, prints the tally
#                            and returns non-zero when a check failed

wine_tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$wine_tests_dir/wine_session.sh"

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

use_built() {
  MODULE=$(realpath -m "${1:-$wine_tests_dir/../../build/win64/zendor-sfx.exe}")
  KOVPACK=$(realpath -m "${KOVPACK:-$wine_tests_dir/../../build/native/kovpack}")
  shift
  require_built "$MODULE" "$KOVPACK" "$@"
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
