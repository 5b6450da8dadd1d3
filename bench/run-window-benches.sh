#!/usr/bin/env bash
# Runs the window benchmarks on a private Xvfb with Mesa's software GL: start-up to
# the first drawn widget pixel and peak memory of each program, CPU (the program's and
# the X server's) and frames per pointer move over the point of sale (jumps, a sweep
# and toggles, free and waiting for each frame), and CPU used while idle, each beside
# the clear-only floor bench/minimal_glut, the same-pixels floor bench/same_pixels and
# the peers bench/fltk_till and bench/imgui_till (when they are built).
# Usage: bench/run-window-benches.sh BUILD_DIR [window_bench options, e.g. --only motion]
#        bench/run-window-benches.sh BUILD_DIR --only threads   (the renderer's threads)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [--runs N] [--move-runs N] [--moves N] [--mode free|wait]" \
        "[--kinds jumps,sweep,toggle] [--only startup|motion|idle|threads]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
cmake --build "$build" -j6 --target bench_window bench_minimal_glut bench_same_pixels \
    bench_screen_calls bench_frame_counter tavora tavora_search tavora_update >/dev/null
peers=()
for peer in fltk imgui; do
    if cmake --build "$build" -j6 --target "bench_${peer}_till" >/dev/null 2>&1; then
        peers+=("--$peer" "$build/bench/${peer}_till")
    else
        echo "run-window-benches: no $peer peer in $build (its package is missing); measured without it" >&2
    fi
done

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
"$build/bench/window_bench" --server-pid "$XVFB_PID" "${peers[@]}" "$@" "$root/examples/shop" \
    "$build/bench/minimal_glut" \
    "$build/bench/same_pixels" "$script/tavora_screen.calls" "$build/bench/libframecount.so" \
    "$build/pos/tavora" \
    "$build/search/tavora_search" "$build/update/tavora_update"
