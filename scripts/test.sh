#!/usr/bin/env bash
# Builds everything in build/ and runs every test: the windowless unit tests first
# (label "unit", among them the round trip through LibreOffice Calc, "spreadsheet",
# skipped where it is missing), then all the others: the real-window tests, each
# under its own Xvfb ("e2e"), the install and the build against the installed toolkit
# ("install"), the Debian package ("package"), the picture script ("pictures") and the
# shop directory on a GlusterFS volume and a CephFS brought up on this machine
# ("shared"; skipped without root or /dev/fuse). Each skipped test's reason is printed
# after ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVORA_BUILD:-build}
jobs=$(nproc)

# ctest shows a skipped test as "***Skipped" and keeps the reason, the test's own
# "skipped: ..." line, only in LastTest.log: show it.
skip_reasons() {
    local log="$build/Testing/Temporary/LastTest.log"
    sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \(Skipped\)$/\1/p' "$1" | while IFS= read -r name; do
        reason=$(awk -v test="$name" '
            /^[0-9]+\/[0-9]+ Testing: / { ours = (substr($0, index($0, ": ") + 2) == test) }
            ours && /^Output:$/ { output = 1; next }
            /<end of output>/ { output = 0 }
            ours && output && /skipped/ { print; exit }' "$log")
        echo "$name: ${reason:-skipped, with no reason printed}"
    done
}

run_ctest() {
    local summary status=0
    summary=$(mktemp)
    ctest --test-dir "$build" "$@" | tee "$summary" || status=$?
    skip_reasons "$summary"
    rm -f "$summary"
    return "$status"
}

cmake -S . -B "$build" ${TAVORA_CMAKE_FLAGS:-}
cmake --build "$build" -j"$jobs"
# --timeout bounds every test that sets no time limit of its own.
# At most 8 at once: many unit tests sell, import and back up beside real locks and
# synced writes, and more of them at a time make the disk, not the code, exceed a
# lock's 5 s wait.
run_ctest -L unit -j"$(( jobs < 8 ? jobs : 8 ))" --timeout 300 --output-on-failure
run_ctest -LE unit -j"$(( jobs < 8 ? jobs : 8 ))" --timeout 300 --output-on-failure
