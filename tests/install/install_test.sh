#!/usr/bin/env bash
# Installs the built suite into a temporary prefix, checks what lands there, then
# builds a small outside program against the installed toolkit twice, through its
# CMake package and through pkg-config, and runs both under a private Xvfb.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR LIBDIR [FLAGS]
# FLAGS (one word-split string) go to the outside program's compile and link: the
# sanitizer flags when the suite itself was built with them.
# E2E_PROGRAM_PRELOAD, when set, is preloaded into the outside program as the
# real-window tests preload it into the programs under test.
set -euo pipefail
build=$1
source=$2
libdir=$3
flags=${4:-}

work=$(mktemp -d)
. "$source/scripts/xvfb.sh"
cleanup() {
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log"
    fail "cmake --install"
}

for f in bin/tavora bin/tavora_search bin/tavora_update bin/tavora-launch; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in share/applications/tavora.desktop share/applications/tavora_search.desktop \
    share/applications/tavora_update.desktop include/tavora/toolkit.h \
    "$libdir/libtavora-toolkit.a" "$libdir/pkgconfig/tavora-toolkit.pc" \
    "$libdir/cmake/TavoraToolkit/TavoraToolkitConfig.cmake" \
    "$libdir/cmake/TavoraToolkit/TavoraToolkitConfigVersion.cmake" \
    "$libdir/cmake/TavoraToolkit/TavoraToolkitTargets.cmake"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for p in tavora tavora_search tavora_update; do
    grep -qx "Exec=tavora-launch $p" "$prefix/share/applications/$p.desktop" ||
        fail "$p.desktop does not start $p through the launcher"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop entries"
fi

# Nothing installed may point back into the build or source tree.
if grep -rlF -e "$build" -e "$source" "$prefix/$libdir/cmake" "$prefix/$libdir/pkgconfig"; then
    fail "installed package files name the build or source tree"
fi

# The launcher starts the program in the shop directory, making it on first use.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\npwd >"%s/started-in"\n' "$work" >"$work/fakebin/tavora_search"
chmod +x "$work/fakebin/tavora_search"
cp "$prefix/bin/tavora-launch" "$work/fakebin/"
TAVORA_SHOP=$work/my-shop "$work/fakebin/tavora-launch" tavora_search
[ "$(cat "$work/started-in")" = "$work/my-shop" ] || fail "launcher did not start in the shop"
if "$work/fakebin/tavora-launch" rm 2>/dev/null; then fail "launcher ran another program"; fi

# Both ways of building against the installed toolkit, from outside the tree.
cmake -S "$source/tests/install/consumer" -B "$work/consumer-cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >"$work/consumer-cmake.log" 2>&1 || {
    cat "$work/consumer-cmake.log"
    fail "configuring the consumer with find_package(TavoraToolkit)"
}
cmake --build "$work/consumer-cmake" >>"$work/consumer-cmake.log" 2>&1 || {
    cat "$work/consumer-cmake.log"
    fail "building the consumer with find_package(TavoraToolkit)"
}

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
pcflags=$(pkg-config --cflags --libs tavora-toolkit) || fail "pkg-config tavora-toolkit"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 $flags -o "$work/consumer-pc" "$source/tests/install/consumer/main.cpp" $pcflags ||
    fail "building the consumer with pkg-config ($pcflags)"

start_xvfb 640x480x24
for exe in "$work/consumer-cmake/consumer" "$work/consumer-pc"; do
    status=0
    # SIGKILL two seconds after the SIGTERM, should the program not end on it.
    out=$(timeout -k 2 30 env ${E2E_PROGRAM_PRELOAD:+LD_PRELOAD="$E2E_PROGRAM_PRELOAD"} "$exe") ||
        status=$?
    echo "$exe: $out"
    [ "$status" -eq 0 ] || fail "$exe exited with $status"
done
echo "install test passed"
