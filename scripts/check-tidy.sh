#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the tracked C++ sources of a configured
# build (its compile_commands.json); exits non-zero on any warning.
# Usage: scripts/check-tidy.sh [BUILD_DIR]   (default build/); TIDY_FILES=PATTERN checks
# only the tracked files that match it (a git pathspec, such as 'shop/*.cpp').
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || {
    echo "no $build/compile_commands.json: configure the build first" >&2
    exit 2
}
# The fuzz target is built only in the fuzz build (tests/fuzz/run.sh), outside this
# compile database.
# clang-tidy counts the warnings it hides (those in system headers) in a line "N warnings
# generated." for each file; those lines say nothing, so only its findings and the
# verdict are shown.
status=0
git ls-files "${TIDY_FILES:-*.cpp}" | grep -v '^tests/fuzz/' |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>&1 |
    { grep -Ev '^[0-9]+ warnings? generated\.$' || true; } || status=$?
if [ "$status" -ne 0 ]; then
    echo "clang-tidy: warnings found (above)" >&2
    exit "$status"
fi
echo "clang-tidy: no warnings"
