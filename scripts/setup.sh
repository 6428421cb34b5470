#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, from Debian's
# packages, when it is missing. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev liblmdb-dev libshp-dev shapelib libxbase64-dev
  python3 python3-dbfread
  gdal-bin python3-gdal  # a second reader of the DBF files laidb makes
  clang                  # the installed library is linked by a second compiler
  golang-github-jonas-p-go-shp-dev  # real DBF files, for the interoperability tests
  # The windowing platform of the controls and the finder: Wine (winelib,
  # wineg++ and wrc), its fonts, a virtual display and its tools, sound
  # through ALSA (captured by its file plugin), PNG and X input for the tests.
  wine64 wine64-tools libwine-dev fonts-wine
  xvfb xauth x11-utils x11-apps xdotool imagemagick
  alsa-utils libasound2-plugins
  libx11-dev libxtst-dev libxfixes-dev libpng-dev zlib1g-dev
  # The shared-files tests: a GlusterFS server and its FUSE client, run in
  # network namespaces of their own (scripts/gluster-lab).
  glusterfs-server glusterfs-client
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi
