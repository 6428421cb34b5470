#!/usr/bin/env bash
# Times of the platform session: preparing the prefix (in a fresh state
# folder), starting a session, the first program (the server cold) and the
# next ones (the server warm). Usage: bench/gui/session_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
program=$build/win/trivial_program.exe.so
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
state=$(mktemp -d "$build/session-bench.XXXXXX")
trap 'rm -rf "$state"' EXIT
now() { date +%s.%N; }
t0=$(now)
"$root/scripts/gui-session" --state "$state" prepare 2>/dev/null
t1=$(now)
"$root/scripts/gui-session" --state "$state" run -- true
t2=$(now)
"$root/scripts/gui-session" --state "$state" run -- bash -c '
  now() { date +%s.%N; }
  a=$(now); wine "$1"; b=$(now)
  for i in $(seq 10); do wine "$1"; done
  c=$(now)
  awk -v a="$a" -v b="$b" -v c="$c" "BEGIN {
    printf \"first program, server cold   %6.3f s\n\", b - a
    printf \"program, server warm         %6.3f s (mean of 10)\n\", (c - b) / 10 }"' _ "$program"
awk -v t0="$t0" -v t1="$t1" -v t2="$t2" 'BEGIN {
  printf "prefix preparation           %6.3f s\n", t1 - t0
  printf "session start and stop       %6.3f s (display, prefix copy, server)\n", t2 - t1 }'
