#!/usr/bin/env bash
# Installs, with apt-get, what is missing of the Debian packages the suite needs:
#   scripts/deps.sh          to build it, run it and pass all its tests and benchmarks
#   scripts/deps.sh --demo   to build and run the programs only (scripts/run-demo.sh)
set -euo pipefail
case "${1:-}" in
  "") all=1 ;;
  --demo) all=0 ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac
# The build (configuring it needs GoogleTest, Doxygen, CLI11 and libcsv) and Mesa's GL.
packages=(
  cmake make g++ pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev x11-utils
  libgtest-dev libgmock-dev doxygen
  libcli11-dev libcsv-dev libarchive-dev zlib1g-dev
  # The PDF of a receipt (tavora-shop receipt --pdf).
  libhpdf-dev
)
if [ "$all" -eq 1 ]; then
  packages+=(
    # The real-window tests, the pictures, the fuzzer and the checks of style.
    xvfb xdotool x11-apps imagemagick
    # The other X program of the text boxes' clipboard tests.
    xclip
    clang libclang-rt-14-dev clang-format clang-tidy
    # The manual pages' and the Debian package's checks, and the icons.
    groff man-db dpkg-dev file lintian desktop-file-utils librsvg2-bin
    # The shared-disk tests: a GlusterFS volume and a one-host CephFS
    # (tests/shared/cephfs_cluster.sh).
    glusterfs-server glusterfs-client
    ceph ceph-mon ceph-osd ceph-mds ceph-mgr ceph-fuse uuid-runtime
    # Receipts: lp, and a CUPS daemon that the tests start themselves.
    cups cups-client
    # The shop tool's CSV round trip through a real spreadsheet.
    libreoffice-calc-nogui
    # The day's page of tavora-shop report rendered by a real browser.
    chromium-headless-shell
    # The window benchmarks' peers.
    libfltk1.3-dev libimgui-dev libstb-dev
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
