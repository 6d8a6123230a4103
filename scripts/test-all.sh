#!/bin/bash
# Builds everything and runs every test:
#   1. the Debian packages the project needs (skipped when present)
#   2. the three product builds: native (Linux module, kovpack, tests), win64
#      and win32 (the Windows module)
#   3. the short fuzz runs: every fuzz/*_fuzz.cpp target under the fuzz preset
#      (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) for
#      FUZZ_SECONDS seconds each (default 30)
#   4. ctest --preset native: the unit tests, the end-to-end tests and the Wine
#      tests of build/win64/zendor-sfx.exe; its summary closes the output
# Prints how long each stage took. Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
JOBS=${JOBS:-2}
failures=()

stage() {
  local name=$1 started=$SECONDS
  shift
  echo "==== $name"
  if "$@"; then
    echo "==== $name: done in $((SECONDS - started)) s"
  else
    echo "==== $name: FAILED after $((SECONDS - started)) s"
    failures+=("$name")
  fi
}

build_preset() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$JOBS"
}

fuzz_targets() {
  local source
  for source in fuzz/*_fuzz.cpp; do
    [ -e "$source" ] && basename "$source" .cpp
  done
}

run_fuzzers() {
  local targets name corpus log ok=0
  targets=$(fuzz_targets)
  if [ -z "$targets" ]; then
    echo "no fuzz targets yet"
    return 0
  fi
  build_preset fuzz || return 1
  for name in $targets; do
    corpus=$(mktemp -d)
    log="build/fuzz/$name.log"
    # Seeds kept in fuzz/corpus/<target>/ are read but never written.
    local seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    if "build/fuzz/$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
        "$corpus" "${seeds[@]}" >"$log" 2>&1; then
      echo "fuzz $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
    else
      echo "fuzz $name: FAILED (see $log)"
      tail -n 40 "$log"
      ok=1
    fi
    rm -rf "$corpus"
  done
  return $ok
}

stage "packages" bash scripts/install-deps.sh
stage "build native" build_preset native
stage "build win64" build_preset win64
stage "build win32" build_preset win32
for module in build/win64/zendor-sfx.exe build/win32/zendor-sfx.exe; do
  [ -f "$module" ] && echo "module size: $module $(stat -c %s "$module") bytes"
done
stage "fuzz (${FUZZ_SECONDS} s per target)" run_fuzzers

if [ ${#failures[@]} -gt 0 ]; then
  echo "failed stages: ${failures[*]}"
fi
echo "==== tests: ctest --preset native"
ctest --preset native
tests=$?
if [ ${#failures[@]} -gt 0 ] || [ $tests -ne 0 ]; then exit 1; fi
