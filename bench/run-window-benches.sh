#!/usr/bin/env bash
# Runs the window benchmarks on a private Xvfb with Mesa's software GL: start-up to
# the first drawn frame and peak memory of each program, CPU and frames per pointer
# move over the point of sale (jumps and a sweep, free and waiting for each frame), and
# CPU used while idle, each beside the clear-only floor bench/minimal_glut and the
# same-pixels floor bench/same_pixels.
# Usage: bench/run-window-benches.sh BUILD_DIR [window_bench options, e.g. --only motion]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [--runs N] [--move-runs N] [--moves N] [--mode free|wait]" \
        "[--only startup|motion|idle]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
cmake --build "$build" -j6 --target bench_window bench_minimal_glut bench_same_pixels \
    bench_screen_calls bench_frame_counter tavora tavora_search tavora_update >/dev/null

. "$root/scripts/xvfb.sh"
trap stop_xvfb EXIT
# A black root window, so that a window's first frame shows as its first non-black pixel.
XVFB_ARGS="-br" start_xvfb 1280x1024x24
export LIBGL_ALWAYS_SOFTWARE=1
# The same-pixels floor's script: tavora's start screen as plain GL calls, laid out with
# the real fonts' widths.
script=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$script"' EXIT
"$build/bench/same_pixels" --widths >"$script/widths"
"$build/bench/screen_calls" "$script/widths" >"$script/tavora_screen.calls"
"$build/bench/window_bench" "$@" "$root/examples/shop" "$build/bench/minimal_glut" \
    "$build/bench/same_pixels" "$script/tavora_screen.calls" "$build/bench/libframecount.so" \
    "$build/pos/tavora" \
    "$build/search/tavora_search" "$build/update/tavora_update"
