#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, from Debian's
# packages, when it is missing. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev liblmdb-dev libshp-dev shapelib libxbase64-dev
  python3 python3-dbfread
  golang-github-jonas-p-go-shp-dev  # real DBF files, for the interoperability tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
