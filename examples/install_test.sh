#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the example against it
# twice: with pkg-config and a plain compiler call, and with CMake's
# find_package (the shared and the static target). Each program must print
# the three records in name order.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR [EXTRA_FLAGS]
# (EXTRA_FLAGS: the flags the library was built with that a program linking
# it needs too, such as the sanitizers).
set -euo pipefail
src=$1 build=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=$'2 alice       555-0100\n3 Bob         555-0142\n1 Mallory     555-0199'
check_run() {
  local out
  out=$("$@" "$work")
  if [ "$out" != "$expected" ]; then
    printf 'FAIL: %s printed:\n%s\n' "$1" "$out"
    exit 1
  fi
}

# The files a user of the package relies on.
for f in include/lairun/engine_call.h include/lairun/engine_check.h \
         lib/liblairun.a lib/liblairun.so lib/pkgconfig/lairun.pc \
         lib/cmake/Lairun/LairunConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
soname=$(objdump -p "$prefix/lib/liblairun.so" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = liblairun.so.1 ] || { echo "FAIL: soname '$soname'"; exit 1; }
exports=$(nm -D --defined-only "$prefix/lib/liblairun.so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
[ "$exports" = "EngineCall@@LAIRUN_1 EngineCheckIndex@@LAIRUN_1 " ] ||
  { echo "FAIL: exports: $exports"; exit 1; }

# pkg-config and a plain C compiler.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
cc -std=c11 -Wall -Wextra -Werror $flags "$src/examples/phone_list.c" \
  $(pkg-config --cflags --libs lairun) -Wl,-rpath,"$prefix/lib" -o "$work/pc_phone_list"
check_run "$work/pc_phone_list"

# CMake's find_package.
cmake -S "$src/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake" >/dev/null
check_run "$work/cmake/phone_list"
check_run "$work/cmake/phone_list_static"
