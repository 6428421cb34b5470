#!/usr/bin/env bash
# The control host on the platform, in one warm platform session:
# - start-up of a form against a trivial program: each started 10 times
#   after one warm-up run; the host loads the sample form of both controls,
#   runs a script that quits at once, and unloads;
# - a property call through the real windows: a script of 2000 writes of the
#   label's caption (a set-text message and a repaint each) and 2000 reads
#   of the list's ListCount (a list box request each), against a script of
#   as many lines that only print a number.
# Usage: bench/gui/host_startup_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
for p in trivial_program host; do
  [ -f "$build/win/$p.exe.so" ] || { echo "build first: $build/win/$p.exe.so is missing" >&2; exit 1; }
done
"$root/scripts/gui-session" --state "$build/gui-session" run -- bash -c '
  win=$1; form=$2
  script=$(mktemp); echo quit > "$script"
  now() { date +%s.%N; }
  wine "$win/trivial_program.exe.so" >/dev/null 2>&1
  wine "$win/host.exe.so" run "$form" "$script" >/dev/null 2>&1
  a=$(now); for i in $(seq 10); do wine "$win/trivial_program.exe.so" >/dev/null 2>&1; done
  b=$(now); for i in $(seq 10); do wine "$win/host.exe.so" run "$form" "$script" >/dev/null 2>&1; done
  c=$(now)
  calls=$(mktemp); prints=$(mktemp)
  for i in $(seq 2000); do
    echo "set Title.Caption = \"caption $i\""; echo "print Fruits.ListCount"
  done > "$calls"; echo quit >> "$calls"
  for i in $(seq 4000); do echo "print 1"; done > "$prints"; echo quit >> "$prints"
  d=$(now); wine "$win/host.exe.so" run "$form" "$prints" >/dev/null 2>&1
  e=$(now); wine "$win/host.exe.so" run "$form" "$calls" >/dev/null 2>&1
  f=$(now)
  rm -f "$script" "$calls" "$prints"
  awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v e="$e" -v f="$f" "BEGIN {
    t = (b - a) / 10; h = (c - b) / 10;
    printf \"trivial program %.3f s, host with the sample form %.3f s (%.2f x), the form itself %.3f s\n\", t, h, h / t, h - t;
    p = (f - e) - (e - d);
    printf \"4000 property calls %.3f s beside 4000 prints: %.1f us a property call\n\", f - e, p / 4000 * 1e6 }"
' _ "$build/win" "$root/host/samples/fruit.frm"
