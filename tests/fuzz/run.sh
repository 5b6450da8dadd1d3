#!/bin/sh
# Builds the book record fuzz target, store_fuzz, with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz/ (FUZZ_BUILD to
# choose another) and runs it for a bounded time in a scratch directory.
# Usage: tests/fuzz/run.sh [seconds]   (default 60)
# Exits non-zero on a crash, a sanitizer report or a failed build.
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-clang++}
cc=${CC_FUZZ:-clang}
build=${FUZZ_BUILD:-$root/build-fuzz}

# tmpfs keeps the store's fsync calls cheap, so more inputs run per second.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/tavora_fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

mkdir "$scratch/work" "$scratch/corpus"
printf 'Sea|Birds 12.50 10 Lin|Ho Bay|Press\n' >"$scratch/corpus/book"
printf '111 222\n333 ' >"$scratch/corpus/index"
printf 'N\t1\r\n2 P Q R\n' >"$scratch/corpus/blanks"

# The target is built in a clang build of its own, with nothing but what it needs.
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DTAVORA_FUZZ=ON -DTAVORA_TESTS=OFF -DTAVORA_BENCH=OFF -DTAVORA_DOCS=OFF \
    >"$scratch/configure.log" 2>&1 || {
    cat "$scratch/configure.log" >&2
    exit 1
}
cmake --build "$build" --target store_fuzz -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

cd "$scratch/work"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/store_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$scratch/" -print_final_stats=1 "$scratch/corpus" || status=$?

if [ "$status" -ne 0 ]; then
    echo "store_fuzz failed with status $status; reproducer:" >&2
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
        [ -f "$crash" ] || continue
        od -c "$crash" | head -20 >&2
        # FUZZ_ARTIFACTS, when set, names a directory that keeps the reproducers.
        if [ -n "${FUZZ_ARTIFACTS:-}" ]; then cp "$crash" "$FUZZ_ARTIFACTS/" || true; fi
    done
fi
exit "$status"
