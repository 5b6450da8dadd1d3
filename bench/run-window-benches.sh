#!/usr/bin/env bash
# Runs the window benchmarks on a private Xvfb with Mesa's software GL: start-up to
# the first drawn frame and peak memory of each program, CPU per pointer move over
# the point of sale, and CPU used while idle, each beside bench/minimal_glut.
# Usage: bench/run-window-benches.sh BUILD_DIR [window_bench options, e.g. --only motion]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [--runs N] [--moves N] [--only startup|motion|idle]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
cmake --build "$build" -j"$(nproc)" --target bench_window bench_minimal_glut tavora \
    tavora_search tavora_update >/dev/null

. "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
# A black root window, so that a window's first frame shows as its first non-black pixel.
XVFB_ARGS="-br" start_xvfb 1280x1024x24
export LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/window_bench" "$@" "$root/examples/shop" "$build/bench/minimal_glut" \
    "$build/pos/tavora" "$build/search/tavora_search" "$build/update/tavora_update"
