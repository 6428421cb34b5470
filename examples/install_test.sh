#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds against it, with gcc and
# with clang, linking the shared and the static library each time:
#  - the README's C example, its commands as the README writes them;
#  - examples/phone_list.c with pkg-config and a plain compiler call, and
#    with CMake's find_package (the shared and the static target).
# Each program must print what it should; a static program must not need
# liblairun.so, a shared one must. The static library must hold plain
# machine code (no link-time optimisation bytecode).
# Usage: install_test.sh SOURCE_DIR BUILD_DIR [EXTRA_FLAGS]
# (EXTRA_FLAGS: the flags the library was built with that a program linking
# it needs too, such as the sanitizers; with them only gcc is used, since
# clang's sanitizer runtime is not gcc's.)
set -euo pipefail
src=$1 build=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { printf 'FAIL: %s\n' "$*"; exit 1; }

# The files a user of the package relies on.
for f in include/lairun/engine_call.h include/lairun/engine_check.h \
         lib/liblairun.a lib/liblairun.so lib/pkgconfig/lairun.pc \
         lib/cmake/Lairun/LairunConfig.cmake bin/laidb; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
soname=$(objdump -p "$prefix/lib/liblairun.so" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = liblairun.so.1 ] || fail "soname '$soname'"
exports=$(nm -D --defined-only "$prefix/lib/liblairun.so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
[ "$exports" = "EngineCall@@LAIRUN_1 EngineCheckIndex@@LAIRUN_1 EngineStatusText@@LAIRUN_1 " ] ||
  fail "exports: $exports"
# Plain objects: machine code in .text, no .gnu.lto_ sections.
sections=$(readelf -SW "$prefix/lib/liblairun.a")
! grep -q '\.gnu\.lto_' <<<"$sections" || fail "liblairun.a holds LTO bytecode"
symbols=$(nm --defined-only "$prefix/lib/liblairun.a" 2>/dev/null)
grep -q ' T EngineCall$' <<<"$symbols" || fail "liblairun.a defines no EngineCall in its text"

compilers=(gcc clang)
[ -z "$flags" ] || compilers=(gcc)
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig

needs_shared() {  # PROGRAM yes|no
  local needed=no
  readelf -d "$1" | grep -q 'NEEDED.*liblairun\.so' && needed=yes
  [ "$needed" = "$2" ] || fail "$1: needs liblairun.so: $needed, wanted $2"
}

# The README's example: the C text after "A program in C:" and its build
# lines, run in a folder with a PEOPLE.DBF of 3 records.
readme_code=$(awk '/A program in C:$/ {seen = 1} seen && /^```c$/ {on = 1; next}
                   on && /^```$/ {exit} on {print}' "$src/README.md")
readme_build=$(awk '/A program in C:$/ {seen = 1} seen && /^```sh$/ {n++; on = 1; next}
                    on && /^```$/ {if (n == 1) exit; on = 0} on {print}' "$src/README.md")
[ -n "$readme_code" ] && [ -n "$readme_build" ] || fail "no C example in the README"
readme=$work/readme
mkdir "$readme"
printf '%s\n' "$readme_code" >"$readme/count.c"
"$prefix/bin/laidb" create "$readme/PEOPLE.DBF" --fields "NAME C 10" >/dev/null
printf 'NAME\nann\nbo\ncy\n' | "$prefix/bin/laidb" import "$readme/PEOPLE.DBF" - >/dev/null
for compiler in "${compilers[@]}"; do
  (cd "$readme" && CC=$compiler CFLAGS="$flags" LDFLAGS="$flags" bash -euo pipefail -c \
     "cc() { \"\$CC\" \$CFLAGS \"\$@\" \$LDFLAGS; }; $readme_build") ||
    fail "$compiler: the README's build lines failed"
  for program in count count_static; do
    out=$(cd "$readme" && "./$program")
    [ "$out" = "3 records of 11 bytes" ] || fail "$compiler $program printed: $out"
  done
  needs_shared "$readme/count" yes
  needs_shared "$readme/count_static" no
  rm -f "$readme/count" "$readme/count_static"
done

expected=$'2 alice       555-0100\n3 Bob         555-0142\n1 Mallory     555-0199'
check_run() {
  local out
  out=$("$1" "$work")
  [ "$out" = "$expected" ] || fail "$1 printed: $out"
}

for compiler in "${compilers[@]}"; do
  # pkg-config and a plain C compiler, the shared library and the archive.
  # shellcheck disable=SC2046,SC2086
  "$compiler" -std=c11 -Wall -Wextra -Werror $flags "$src/examples/phone_list.c" \
    $(pkg-config --cflags --libs lairun) -Wl,-rpath,"$prefix/lib" -o "$work/pc_phone_list"
  # shellcheck disable=SC2046,SC2086
  "$compiler" -std=c11 -Wall -Wextra -Werror $flags "$src/examples/phone_list.c" \
    $(pkg-config --static --cflags --libs lairun) -o "$work/pc_phone_list_static"
  check_run "$work/pc_phone_list"
  check_run "$work/pc_phone_list_static"
  needs_shared "$work/pc_phone_list" yes
  needs_shared "$work/pc_phone_list_static" no

  # CMake's find_package.
  rm -rf "$work/cmake"
  CC=$compiler cmake -S "$src/examples" -B "$work/cmake" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$work/cmake" >/dev/null || fail "$compiler: the CMake example does not build"
  check_run "$work/cmake/phone_list"
  check_run "$work/cmake/phone_list_static"
  needs_shared "$work/cmake/phone_list" yes
  needs_shared "$work/cmake/phone_list_static" no
done
