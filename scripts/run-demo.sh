#!/usr/bin/env bash
# Builds one of the programs (tavora unless named) and starts it on a copy of the
# demo shop in examples/shop, never on the shipped files.
#   scripts/run-demo.sh                      tavora on a fresh copy in a new temporary directory
#   TAVORA_SHOP=DIR scripts/run-demo.sh      the same in DIR, copying the demo only if DIR is empty
#   TAVORA_SHOP=DIR scripts/run-demo.sh tavora_search   (or tavora_update) on that same shop
# The build directory is $TAVORA_BUILD, else build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-tavora}
case "$program" in
    tavora) subdir=pos ;;
    tavora_search) subdir=search ;;
    tavora_update) subdir=update ;;
    *)
        echo "usage: $0 [tavora|tavora_search|tavora_update]" >&2
        exit 2
        ;;
esac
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
echo "The other programs on the same shop:"
echo "  TAVORA_SHOP=$shop $0 tavora_search"
echo "  TAVORA_SHOP=$shop $0 tavora_update"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" >/dev/null
fi
cmake --build "$build" --target "$program" -j"$(nproc)" >/dev/null
build=$(cd "$build" && pwd)

cd "$shop"
exec "$build/$subdir/$program"
