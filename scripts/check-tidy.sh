#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the tracked C++ sources of a configured
# build (its compile_commands.json); exits non-zero on any warning.
# Usage: scripts/check-tidy.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || {
    echo "no $build/compile_commands.json: configure the build first" >&2
    exit 2
}
# The fuzz target is built only by tests/fuzz/run.sh, outside the compile database.
git ls-files '*.cpp' | grep -v '^tests/fuzz/' |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*'
echo "clang-tidy: no warnings"
