#!/usr/bin/env bash
# Runs the picture script into a temporary directory and checks that it made the
# four pictures, each a PNG of its window's size (the gallery's size is its own).
# Usage: pictures_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$source/scripts/pictures.sh" "$build" "$out"

check() {
    local file=$out/$1 want=$2 got
    got=$(identify -format '%m %wx%h' "$file") || {
        echo "FAIL: $1 is not an image" >&2
        exit 1
    }
    # shellcheck disable=SC2254  # want may be a pattern
    case "$got" in
        PNG\ $want) echo "$1: $got" ;;
        *)
            echo "FAIL: $1 is '$got', expected 'PNG $want'" >&2
            exit 1
            ;;
    esac
}
check tavora.png 348x460
check tavora_search.png 387x545
check tavora_update.png 320x500
check gallery.png '*x*'
for shot in sale-1-start sale-2-scanned sale-3-quantity sale-4-total sale-not-found \
    sale-5-three-books sale-6-paid-by-card; do
    check "guide/$shot.png" 348x460
done
check guide/update-price.png 320x500
check guide/search-not-found.png 387x545
