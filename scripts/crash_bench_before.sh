#!/usr/bin/env bash
# Runs bench/crash_safety_bench on this tree and on the engine as it was
# before crash safety (commit BASE: the last one before the index journal),
# taking turns, and prints the best times of each and their ratios.
# Usage: scripts/crash_bench_before.sh [BASE] [CYCLES INSERTS APPENDS ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-3cd4428}
shift || true
args=("${@:-20000 100000 1000000 3}")
work=$(mktemp -d /tmp/crash_before.XXXXXX)
trap 'git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git -C "$root" worktree add --detach "$work/tree" "$base" >/dev/null 2>&1
cp "$root/bench/crash_safety_bench.cpp" "$work/tree/bench/"
cmake -S "$work/tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" --target crash_safety_bench -j6 >/dev/null
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target crash_safety_bench -j6 >/dev/null
for turn in 1 2; do
  "$work/build/bench/crash_safety_bench" ${args[*]} | sed 's/^/before /'
  "$root/build/release/bench/crash_safety_bench" ${args[*]} | sed 's/^/now /'
done | awk '
  /^(before|now) [a-z]/ && / on / && !/crash safety/ {
    who = $1; line = $0; sub(/^(before|now) /, "", line)
    name = substr(line, 1, 26); sub(/ +$/, "", name)
    split(substr(line, 27), f, " "); t = f[2] + 0
    key = who SUBSEP name
    if (!(key in best) || t < best[key]) best[key] = t
    names[name] = 1
  }
  END {
    for (n in names)
      printf "%-26s now %8.4f s   before %8.4f s   ratio %.3f\n", n,
             best["now", n], best["before", n], best["now", n] / best["before", n]
  }'
