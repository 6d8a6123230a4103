#!/bin/sh
# The gain of the filters on x86-64 code and the decode speed with filters:
#   bench/filters.sh [LEVEL]        (default level 3)
# Packs Wine's x86-64 Windows DLLs (name order, about 16 MB, each file its own
# stream as in an archive) with and without filters, then prints the totals of
# bench_filter_gain for the whole files and for their code sections alone, and
# the native and interpreted filter speeds.
set -eu
cd "$(dirname "$0")/.."
level=${1:-3}
cmake --build --preset native --target bench_filter_gain bench_filters >/dev/null

dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
if [ ! -d "$dlls" ]; then
  echo "SKIPPED: $dlls is missing (Debian package wine64)"
  exit 0
fi
list=$(cd "$dlls" && find . -maxdepth 1 -name '*.dll' -size -3000000c | LC_ALL=C sort |
  (total=0; while read -r f; do
    size=$(stat -c %s "$dlls/$f")
    [ $((total + size)) -gt 16000000 ] && continue
    total=$((total + size)); echo "$dlls/${f#./}"
  done))
echo "Whole files:"
# shellcheck disable=SC2086
build/native/bench/bench_filter_gain --level "$level" --runs 3 $list | sed -n '1p;$p'
echo "Their code sections alone:"
# shellcheck disable=SC2086
build/native/bench/bench_filter_gain --level "$level" --runs 3 --ranges $list | sed -n '$p'
echo
build/native/bench/bench_filters 20
