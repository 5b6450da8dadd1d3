#!/usr/bin/env bash
# Renders the pictures of the suite under a private Xvfb: each program's window after
# a typical action, and the widget gallery, as PNG files.
#   docs/tavora.png          a book verified, two copies sold and their total shown
#   docs/tavora_search.png   a book found by its name
#   docs/tavora_update.png   a new book saved: "File saved!"
#   docs/gallery.png         the widget gallery
#   docs/guide/*.png         the screens of the guide (docs/guide.md), step by step,
#                            a three-book sale paid by card among them, and the day's
#                            page of tavora-shop report (with headless Chromium)
# Usage: scripts/pictures.sh BUILD_DIR [OUT_DIR]   (OUT_DIR defaults to docs/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [OUT_DIR]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-$root/docs}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
pid=
. "$root/scripts/xvfb.sh"
cleanup() {
    [ -n "$pid" ] && stop_process "$pid"
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "pictures: $*" >&2
    exit 1
}

# Starts a program in a directory and waits for its window: sets pid, win, height.
start() {
    local binary=$1 dir=$2 title=$3
    [ -x "$binary" ] || fail "$binary is not built"
    (cd "$dir" && exec "$binary") >"$work/program.log" 2>&1 &
    pid=$!
    win=$(timeout 10 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
        fail "no window from $binary"
    height=$(xwininfo -id "$win" | awk '/Height:/ { print $2 }')
    settle
}

stop() {
    stop_process "$pid"
    pid=
}

# Input in the toolkit's coordinates: origin at the window's bottom-left, y upwards.
point() { xdotool mousemove --window "$win" "$1" $((height - $2)); }
click() {
    point "$1" "$2"
    xdotool click 1
}
typein() { # click into a text box, then type
    click "$1" "$2"
    xdotool type --delay 5 "$3"
}

# Presses a button and waits until the window shows something new: the action's result.
press() {
    local before i
    point "$1" "$2"
    settle
    before=$(xwd -silent -id "$win" | md5sum)
    xdotool click 1
    for i in $(seq 100); do
        [ "$(xwd -silent -id "$win" | md5sum)" != "$before" ] && return 0
        sleep 0.05
    done
    fail "the window did not change after the press at $1,$2"
}

# Waits until the window's pixels stay the same for three polls in a row.
settle() {
    local last="" same=0 now i
    for i in $(seq 100); do
        now=$(xwd -silent -id "$win" | md5sum)
        if [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 3 ] && return 0
        else
            same=0
            last=$now
        fi
        sleep 0.1
    done
    fail "the window did not settle"
}

shoot() {
    settle
    import -window "$win" "$out/$1"
    echo "wrote $out/$1"
}

newshop() {
    local dir
    dir=$(mktemp -d "$work/shop.XXXXXX")
    cp "$root"/examples/shop/* "$dir"/
    echo "$dir"
}

start_xvfb 1280x1024x24

# Point of sale: verify The Lighthouse Keeper's Almanac, then sell two copies.
shop=$(newshop)
start "$build/pos/tavora" "$shop" "^Tavora Bookstore System$"
typein 80 358 9780000000019              # item ID box
xdotool key Return                       # verifies, and Quantity takes the keys
xdotool type --delay 5 2
press 80 42                              # Total
point 338 10                             # the pointer off every widget
for i in $(seq 50); do
    grep -q " 10\. " "$shop/9780000000019" && break
    sleep 0.1
done
grep -q " 10\. " "$shop/9780000000019" || fail "tavora did not record the sale"
shoot tavora.png
stop

# Search: find a book by its name through the index.
shop=$(newshop)
start "$build/search/tavora_search" "$shop" "^Tavora Bookstore System$"
typein 150 406 "The Quiet Orchard"       # book name box
press 95 17                              # Search Book name
point 380 70                             # the pointer off every widget
shoot tavora_search.png
stop

# Update: add a new book with all five fields.
shop=$(newshop)
start "$build/update/tavora_update" "$shop" "^Tavora Bookstore system$"
typein 80 388 9780000000132              # ISBN
typein 150 338 "Tide Tables"             # book name
typein 80 293 14.20                      # price
typein 80 243 6                          # quantity
typein 80 193 "Ines Marr"                # author
typein 150 143 "Harbourline Press"       # publisher
press 105 92                             # Save file and update database
point 310 40                             # the pointer off every widget
for i in $(seq 50); do
    [ -s "$shop/9780000000132" ] && break
    sleep 0.1
done
saved=$(cat "$shop/9780000000132" 2>/dev/null) || saved="(no file)"
[ "$saved" = "Tide|Tables 14.20 6 Ines|Marr Harbourline|Press" ] ||
    fail "tavora_update did not save the book: the shop holds $(ls "$shop" | tr '\n' ' '), the book $saved"
shoot tavora_update.png
stop

# The widget gallery as it opens.
start "$build/toolkit/examples/gallery/gallery" "$work" "^Toolkit gallery$"
point 2 2                                # the pointer off every widget
shoot gallery.png
stop

# The guide's pictures: a sale step by step, an unknown item ID, a price change
# and a search that finds nothing because its letter case differs.
mkdir -p "$out/guide"
shop=$(newshop)
start "$build/pos/tavora" "$shop" "^Tavora Bookstore System$"
point 338 10
shoot guide/sale-1-start.png
# As a barcode scanner does: the digits, then Enter, which verifies the book and
# moves on to Quantity.
click 80 358                             # item ID box, once
point 338 10
xdotool type --delay 5 9780000000057
xdotool key Return
shoot guide/sale-2-scanned.png
xdotool type --delay 5 3                 # quantity
shoot guide/sale-3-quantity.png
xdotool key Return                       # Total, then Item ID for the next scan
for i in $(seq 50); do
    grep -q " 6\. " "$shop/9780000000057" && break
    sleep 0.1
done
grep -q " 6\. " "$shop/9780000000057" || fail "tavora did not record the sale"
shoot guide/sale-4-total.png
xdotool type --delay 5 9780000009999     # the next scan replaces the last ISBN
xdotool key Return
shoot guide/sale-not-found.png
stop

# A customer's three books, paid by card at the front till, and its receipt.
shop=$(newshop)
printf '%s\n' "shop-name = Livraria Tavora" "shop-address = Rua Nova 12" \
    "shop-address = 1100 Lisboa" >"$shop/.tavora-settings"
TAVORA_TILL=front start "$build/pos/tavora" "$shop" "^Tavora Bookstore System: front$"
click 80 358
point 338 10
for book in 9780000000019:2 9780000000026:1 9780000000033:1; do
    xdotool type --delay 5 "${book%:*}"  # the scan, then Enter: on to Quantity
    xdotool key Return
    xdotool type --delay 5 "${book#*:}"  # the copies, then Enter: Total
    xdotool key Return
done
for i in $(seq 50); do
    grep -q " 19\. " "$shop/9780000000033" && break
    sleep 0.1
done
grep -q " 19\. " "$shop/9780000000033" || fail "tavora did not record the third book"
shoot guide/sale-5-three-books.png
xdotool key F3                           # paid by card
for i in $(seq 50); do
    grep -q "paid" "$shop/.tavora-journal" && break
    sleep 0.1
done
grep -q "	card$" "$shop/.tavora-journal" || fail "tavora did not record the payment"
shoot guide/sale-6-paid-by-card.png
stop

shop=$(newshop)
start "$build/update/tavora_update" "$shop" "^Tavora Bookstore system$"
typein 80 388 9780000000019              # ISBN
typein 80 293 26.00                      # price only: the other fields stay
press 105 92
point 310 40
for i in $(seq 50); do
    grep -q " 26.00 " "$shop/9780000000019" && break
    sleep 0.1
done
grep -q "^The|Lighthouse|Keeper's|Almanac 26.00 12 " "$shop/9780000000019" ||
    fail "tavora_update did not change the price"
shoot guide/update-price.png
stop

shop=$(newshop)
start "$build/search/tavora_search" "$shop" "^Tavora Bookstore System$"
typein 150 406 "the quiet orchard"       # the name in the wrong letter case
press 95 17
point 380 70
shoot guide/search-not-found.png
stop

# The day's page of tavora-shop report, rendered by headless Chromium, from a day
# of sales at three tills written into the demo shop's journal.
if [ -x /usr/bin/chromium-headless-shell ]; then
    shop=$(newshop)
    isbns=($(cat "$shop/index.txt"))
    seq=0
    for hour in 09 10 11 12 13 14 15 16 17; do
        for till in front back window; do
            seq=$((seq + 1))
            isbn=${isbns[$(((seq * 7) % ${#isbns[@]}))]}
            read -r name price stock _ < "$shop/$isbn"
            copies=$((1 + seq % 3 + (seq % 5 == 0 ? 2 : 0)))
            [ "$till" = window ] && [ "$hour" -lt 12 ] && continue
            amount=$(awk -v p="$price" -v q="$copies" 'BEGIN { printf "%.2f", p * q }')
            printf '%d\t2026-12-24T%s:%02d:00Z\t%s\tsale\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t\n' \
                "$seq" "$hour" $((seq % 60)) "$till" "$isbn" "$copies" "$price" "$amount" \
                "$stock" "$((stock - copies))." "$name" >> "$shop/.tavora-journal"
        done
    done
    TZ=UTC0 "$build/shop/tavora-shop" -C "$shop" report --day 2026-12-24 --html "$work/day.html" ||
        fail "tavora-shop report failed"
    HOME=$work /usr/bin/chromium-headless-shell --no-sandbox --disable-gpu \
        --user-data-dir="$work/chromium" --window-size=820,2150 \
        --screenshot="$out/guide/day-page.png" "file://$work/day.html" >/dev/null 2>&1 ||
        fail "chromium-headless-shell did not render the day's page"
else
    echo "pictures: chromium-headless-shell is not installed; docs/guide/day-page.png not made" >&2
fi
