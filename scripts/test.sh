#!/usr/bin/env bash
# Builds everything in build/ and runs every test: the windowless unit tests first,
# then the real-window tests, each under its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVORA_BUILD:-build}
jobs=$(nproc)
cmake -S . -B "$build" ${TAVORA_CMAKE_FLAGS:-}
cmake --build "$build" -j"$jobs"
# --timeout bounds every test that sets no time limit of its own.
ctest --test-dir "$build" -L unit -j"$jobs" --timeout 300 --output-on-failure
ctest --test-dir "$build" -LE unit -j"$(( jobs < 8 ? jobs : 8 ))" --timeout 300 --output-on-failure
