#!/bin/sh
# Builds and runs the block-walk benchmark: locating an appended archive and
# reading every block header.   Usage: bench/block_walk.sh [entries] [repetitions]
set -e
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target bench_block_walk -j2 >/dev/null
exec build/native/bench/bench_block_walk "$@"
