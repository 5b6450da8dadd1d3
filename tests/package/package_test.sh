#!/usr/bin/env bash
# Builds the Debian package with cpack, lints it, installs it into a scratch root
# with dpkg, uses what it installed (tavora-shop check, man -w, tavora under
# Xvfb), and removes it again, checking that nothing of it is left.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

. "$source/scripts/xvfb.sh"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    fail "cpack -G DEB"
}
deb=$(ls "$work"/out/tavora_*.deb)
echo "built $(basename "$deb")"

dpkg-deb -f "$deb" Depends | tee "$work/depends"
for lib in libglut libglu libc6; do
    grep -q "$lib" "$work/depends" || fail "the package does not depend on $lib"
done

if command -v lintian >/dev/null; then
    lintian --fail-on error --suppress-tags pkg-config-unavailable-for-cross-compilation \
        "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
else
    echo "lintian is not installed: not linted"
fi

# A scratch root with an empty dpkg database: the host's own packages (the
# libraries the package needs) are not known there, hence --force-depends.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --log=/dev/null --force-depends --force-not-root
    --force-script-chrootless)
"${dpkg[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    fail "dpkg -i"
}
"${dpkg[@]}" -s tavora | grep -q '^Status: install ok installed' || fail "not installed"

shop=$work/shop
mkdir "$shop"
cp "$source"/examples/shop/* "$shop"/
"$root/usr/bin/tavora-shop" check "$shop" || fail "tavora-shop check on the demo shop"
MANPATH=$root/usr/share/man man -w tavora | grep -q "^$root/usr/share/man/man1/tavora.1.gz$" ||
    fail "man -w tavora does not find the installed page"
for p in tavora tavora_search tavora_update tavora-shop tavora-launch; do
    [ -f "$root/usr/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
done
for p in tavora tavora_search tavora_update; do
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$p.svg" ] || fail "no icon for $p"
    grep -qx "Icon=$p" "$root/usr/share/applications/$p.desktop" || fail "$p.desktop has no icon"
done

start_xvfb 1280x1024x24
(cd "$shop" && exec "$root/usr/bin/tavora") >"$work/tavora.log" 2>&1 &
till=$!
shown=yes
timeout 10 xdotool search --sync --onlyvisible --name "^Tavora Bookstore System$" >/dev/null ||
    shown=no
stop_process "$till"
[ "$shown" = yes ] || fail "the installed tavora shows no window: $(cat "$work/tavora.log")"
echo "the installed tavora opened its window"

"${dpkg[@]}" -r tavora >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    fail "dpkg -r"
}
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "files left after removal: $left"
echo "installed, used and removed cleanly"
