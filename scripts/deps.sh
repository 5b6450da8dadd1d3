#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and pass its tests.
set -euo pipefail
packages=(
  cmake make g++ pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
  libgtest-dev libgmock-dev
  xvfb xdotool x11-utils x11-apps imagemagick
  clang libclang-rt-14-dev clang-format clang-tidy desktop-file-utils doxygen
  libcli11-dev libcsv-dev libarchive-dev zlib1g-dev groff man-db dpkg-dev file lintian librsvg2-bin
  glusterfs-server glusterfs-client
  # The shared-disk test's one-host CephFS (tests/shared/cephfs_cluster.sh).
  ceph ceph-mon ceph-osd ceph-mds ceph-mgr ceph-fuse uuid-runtime
  # Only for the tests: the shop tool's CSV round trip through a real spreadsheet.
  libreoffice-calc-nogui
  # Only for the tests: the day's page rendered by a real browser.
  chromium-headless-shell
  # the window benchmarks' peers
  libfltk1.3-dev libimgui-dev libstb-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
