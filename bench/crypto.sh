#!/bin/sh
# Builds and runs the encryption benchmark: AES-128 CBC decryption throughput of
# the table path and the AES-instruction path beside `openssl enc -d`, and the
# time of one key derivation.   Usage: bench/crypto.sh [MiB] [repetitions]
set -e
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target bench_crypto -j2 >/dev/null
exec build/native/bench/bench_crypto "$@"
