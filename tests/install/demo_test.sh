#!/usr/bin/env bash
# The demo script as a newcomer meets it: without a display, or with one that cannot be
# opened, it says so and copies and builds nothing; with --all it opens the three
# windows on one fresh copy of the demo shop, leaves the shipped files alone, and
# closes the windows when it is stopped.
# Usage: demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

work=$(mktemp -d)
. "$source/scripts/xvfb.sh"
demo=
cleanup() {
    [ -z "$demo" ] || stop_process "$demo"
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# No display, then a display no server answers on: refused before any copy.
mkdir "$work/tmp"
for display in "" ":4711"; do
    status=0
    env -u DISPLAY ${display:+DISPLAY=$display} TMPDIR="$work/tmp" TAVORA_BUILD="$build" \
        "$source/scripts/run-demo.sh" --all >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "DISPLAY='$display': exit status $status, not 2"
    grep -q "display" "$work/err" || fail "DISPLAY='$display': no word of the display: $(cat "$work/err")"
    grep -q "Nothing was copied or built" "$work/err" || fail "DISPLAY='$display': $(cat "$work/err")"
    [ -z "$(ls -A "$work/tmp")" ] || fail "DISPLAY='$display': a shop was copied anyway"
done

windows() { xdotool search --name '^Tavora Bookstore' 2>/dev/null | wc -l; }

start_xvfb 1280x1024x24
TAVORA_SHOP=$work/shop TAVORA_BUILD="$build" "$source/scripts/run-demo.sh" --all \
    >"$work/out" 2>&1 </dev/null &
demo=$!
for _ in $(seq 300); do
    [ "$(windows)" -ge 3 ] && break
    process_runs "$demo" || fail "run-demo.sh --all ended: $(cat "$work/out")"
    sleep 0.1
done
[ "$(windows)" -eq 3 ] || fail "$(windows) windows, not 3: $(cat "$work/out")"
diff -r "$source/examples/shop" "$work/shop" >/dev/null || fail "the copy differs from the demo"
for program in tavora tavora_search tavora_update; do
    grep -q "Started $program" "$work/out" || fail "$program not reported: $(cat "$work/out")"
done

stop_process "$demo"
demo=
for _ in $(seq 100); do
    [ "$(windows)" -eq 0 ] && break
    sleep 0.1
done
[ "$(windows)" -eq 0 ] || fail "$(windows) windows left after the script was stopped"
echo "demo test passed"
