#!/bin/sh
# Builds and runs the CRC-32 benchmark: throughput of the table path, of the
# foldings with carry-less multiplication by call size, and of Crc32 itself.
#   Usage: bench/crc32.sh [MB per measurement] [repetitions]
set -e
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target bench_crc32 -j2 >/dev/null
exec build/native/bench/bench_crc32 "$@"
