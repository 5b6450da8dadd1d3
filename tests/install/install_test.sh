#!/usr/bin/env bash
# Installs the built suite into a temporary prefix, checks what lands there, then
# builds a small outside program against the installed toolkit twice, through its
# CMake package and through pkg-config, and runs both under a private Xvfb; builds an
# outside test program against the installed test kit the same two ways, and the
# installed example test and the installed gallery's tests, and runs them with no
# display. Last, builds the toolkit's libraries alone in a fresh build tree and installs
# its component by itself: manual page and reference included.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR LIBDIR [FLAGS]
# FLAGS (one word-split string) go to the outside programs' compile and link: the
# sanitizer flags when the suite itself was built with them.
# E2E_PROGRAM_PRELOAD, when set, is preloaded into the outside window program as the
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
toolkit_files=(include/tavora/toolkit.h include/tavora/toolkit_testing.h
    "$libdir/libtavora-toolkit.a" "$libdir/libtavora-toolkit-testing.a"
    "$libdir/pkgconfig/tavora-toolkit.pc" "$libdir/pkgconfig/tavora-toolkit-testing.pc"
    "$libdir/cmake/TavoraToolkit/TavoraToolkitConfig.cmake"
    "$libdir/cmake/TavoraToolkit/TavoraToolkitConfigVersion.cmake"
    "$libdir/cmake/TavoraToolkit/TavoraToolkitTargets.cmake"
    share/doc/tavora-toolkit/example_test.cpp share/doc/tavora-toolkit/html/index.html
    share/man/man3/tavora-toolkit.3.gz share/doc/tavora-toolkit/gallery/CMakeLists.txt
    share/doc/tavora-toolkit/gallery/screen.cpp share/doc/tavora-toolkit/gallery/gallery_test.cpp)
for f in share/applications/tavora.desktop share/applications/tavora_search.desktop \
    share/applications/tavora_update.desktop share/man/man1/tavora.1.gz \
    "${toolkit_files[@]}"; do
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

# The test kit, from outside the tree: the converter's tests through the CMake package
# and through pkg-config, and the example installed with the reference. They need no
# display, so they run before the X server starts.
cmake -S "$source/tests/install/kit_consumer" -B "$work/kit-cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >"$work/kit-cmake.log" 2>&1 &&
    cmake --build "$work/kit-cmake" >>"$work/kit-cmake.log" 2>&1 || {
    cat "$work/kit-cmake.log"
    fail "building the kit consumer with find_package(TavoraToolkit)"
}
kitflags=$(pkg-config --cflags --libs tavora-toolkit-testing gtest_main) ||
    fail "pkg-config tavora-toolkit-testing gtest_main"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 $flags -o "$work/kit-pc" "$source/tests/install/kit_consumer/converter_test.cpp" \
    $kitflags || fail "building the kit consumer with pkg-config ($kitflags)"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 $flags -o "$work/example-pc" "$prefix/share/doc/tavora-toolkit/example_test.cpp" \
    $kitflags || fail "building the installed example test with pkg-config"
# The gallery, the place to start, as a newcomer builds it: copied out of the installed
# documentation and built against the installed toolkit, window and tests.
cp -r "$prefix/share/doc/tavora-toolkit/gallery" "$work/gallery"
cmake -S "$work/gallery" -B "$work/gallery/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/gallery.log" 2>&1 &&
    cmake --build "$work/gallery/build" >>"$work/gallery.log" 2>&1 || {
    cat "$work/gallery.log"
    fail "building the installed gallery against the installed toolkit"
}
for exe in "$work/kit-cmake/converter_test" "$work/kit-pc" "$work/example-pc" \
    "$work/gallery/build/gallery_test"; do
    env -u DISPLAY "$exe" --gtest_repeat=3 >"$work/kit-run.log" 2>&1 || {
        cat "$work/kit-run.log"
        fail "$exe failed"
    }
    echo "$exe: $(grep -c '^\[       OK \]' "$work/kit-run.log") cases passed"
done
# The gallery's README runs its tests through CTest by their suite's name.
env -u DISPLAY ctest --test-dir "$work/gallery/build" -R GalleryScreen >"$work/kit-run.log" 2>&1 &&
    grep -q '100% tests passed, 0 tests failed out of [1-9]' "$work/kit-run.log" || {
    cat "$work/kit-run.log"
    fail "ctest -R GalleryScreen in the installed gallery"
}

start_xvfb 640x480x24
for exe in "$work/consumer-cmake/consumer" "$work/consumer-pc"; do
    status=0
    # SIGKILL two seconds after the SIGTERM, should the program not end on it.
    out=$(timeout -k 2 30 env ${E2E_PROGRAM_PRELOAD:+LD_PRELOAD="$E2E_PROGRAM_PRELOAD"} "$exe") ||
        status=$?
    echo "$exe: $out"
    [ "$status" -eq 0 ] || fail "$exe exited with $status"
done
stop_xvfb

# The toolkit alone: its two libraries built without the programs or tests, its
# component installs by itself, with its manual page and reference, and brings nothing
# of the suite.
cmake -S "$source" -B "$work/toolkit-only" -DTAVORA_TESTS=OFF -DTAVORA_BENCH=OFF \
    >"$work/toolkit-only.log" 2>&1 &&
    cmake --build "$work/toolkit-only" --target toolkit toolkit_testing -j4 \
        >>"$work/toolkit-only.log" 2>&1 &&
    cmake --install "$work/toolkit-only" --component toolkit --prefix "$work/toolkit-prefix" \
        >>"$work/toolkit-only.log" 2>&1 || {
    cat "$work/toolkit-only.log"
    fail "building and installing the toolkit component alone"
}
for f in "${toolkit_files[@]}"; do
    [ -f "$work/toolkit-prefix/$f" ] || fail "$f is not in the toolkit component"
done
for d in bin share/applications; do
    [ ! -e "$work/toolkit-prefix/$d" ] || fail "the toolkit component installs $d"
done
echo "install test passed"
