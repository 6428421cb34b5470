#!/usr/bin/env bash
# Start-up of a form in the control host against a trivial program, in one
# warm platform session: each is started 10 times after one warm-up run; the
# host loads the sample form of both controls, runs a script that quits at
# once, and unloads. Usage: bench/gui/host_startup_bench.sh [build folder]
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
  rm -f "$script"
  awk -v a="$a" -v b="$b" -v c="$c" "BEGIN {
    t = (b - a) / 10; h = (c - b) / 10;
    printf \"trivial program %.3f s, host with the sample form %.3f s (%.2f x), the form itself %.3f s\n\", t, h, h / t, h - t }"
' _ "$build/win" "$root/platform/host/samples/fruit.frm"
