#!/usr/bin/env bash
# Builds one of the programs (tavora unless named), or all three, and starts it on a copy
# of the demo shop in examples/shop, never on the shipped files.
#   scripts/run-demo.sh                      tavora on a fresh copy in a new temporary directory
#   scripts/run-demo.sh --all                all three windows at once on one fresh copy
#   TAVORA_SHOP=DIR scripts/run-demo.sh      the same in DIR, copying the demo only if DIR is empty
#   TAVORA_SHOP=DIR scripts/run-demo.sh tavora_search   (or tavora_update) on that same shop
# The build directory is $TAVORA_BUILD, else build/. The programs are windows: the script
# needs an X display, and says so before it copies or builds anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
    echo "usage: $0 [--all | tavora | tavora_search | tavora_update]" >&2
    exit 2
}
[ $# -le 1 ] || usage
case "${1:-tavora}" in
    --all) programs=(tavora tavora_search tavora_update) ;;
    tavora | tavora_search | tavora_update) programs=("${1:-tavora}") ;;
    *) usage ;;
esac
subdir() {
    case "$1" in
        tavora) echo pos ;;
        tavora_search) echo search ;;
        tavora_update) echo update ;;
    esac
}

# The windows open on the X display in $DISPLAY; without one they would only fail at start.
if [ -z "${DISPLAY:-}" ]; then
    cat >&2 <<EOF
$0: no display: the Tavora programs are windows and need an X display (DISPLAY is not set).
Run this from a desktop session, or start an X server first; on a machine without a screen:
  Xvfb :1 -screen 0 1280x1024x24 & DISPLAY=:1 $0 ${1:-}
(its windows are then drawn where no one sees them; scripts/test.sh drives the programs so).
Nothing was copied or built.
EOF
    exit 2
fi
if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
    echo "$0: cannot open the display \"$DISPLAY\"; is the X server running, and may you use it?" >&2
    echo "Nothing was copied or built." >&2
    exit 2
fi

build=${TAVORA_BUILD:-$root/build}

shop=${TAVORA_SHOP:-}
if [ -z "$shop" ]; then
    shop=$(mktemp -d "${TMPDIR:-/tmp}/tavora-shop.XXXXXX")
fi
mkdir -p "$shop"
shop=$(cd "$shop" && pwd)
if [ "$shop" = "$root/examples/shop" ]; then
    echo "$0: refusing to run on the shipped demo files; choose another TAVORA_SHOP" >&2
    exit 2
fi
if [ -z "$(ls -A "$shop")" ]; then
    cp "$root"/examples/shop/* "$shop"/
    echo "Demo shop copied to $shop"
else
    echo "Using the shop in $shop"
fi
if [ ${#programs[@]} -eq 1 ]; then
    echo "The other programs on the same shop:"
    echo "  TAVORA_SHOP=$shop $0 tavora_search"
    echo "  TAVORA_SHOP=$shop $0 tavora_update"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring the build in $build"
    cmake -S "$root" -B "$build" >/dev/null
fi
# The first build takes a while; later ones rebuild only what changed.
echo "Building ${programs[*]} in $build"
cmake --build "$build" --target "${programs[@]}" -j"$(nproc)" >/dev/null
build=$(cd "$build" && pwd)

cd "$shop"
if [ ${#programs[@]} -eq 1 ]; then
    exec "$build/$(subdir "${programs[0]}")/${programs[0]}"
fi

# All three side by side; the script ends when the last window is closed, and closing
# the script (Ctrl+C) closes the windows it started.
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop INT TERM
for program in "${programs[@]}"; do
    "$build/$(subdir "$program")/$program" &
    pids+=($!)
    echo "Started $program (process $!)"
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
