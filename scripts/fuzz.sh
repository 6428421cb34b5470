#!/usr/bin/env bash
# The long run of the seeded mutation test: the eight shards of
# engine_fuzz_tests side by side in the sanitized build, each with many more
# cases than the suite gives them.
# Usage: scripts/fuzz.sh [cases per shard (default 25000)] [seed]
# A failing case is printed with the FUZZ_SEED and FUZZ_ONLY that repeat it
# and the mutations to keep in kFoundCases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases=${1:-25000}
seed=${2:-$(date +%s)}
"$root/scripts/build.sh" sanitize
binary="$root/build/sanitize/engine/engine_fuzz_tests"
logs=$(mktemp -d)
echo "seed $seed, $cases cases per shard, logs in $logs"
pids=()
for shard in 0 1 2 3 4 5 6 7; do
  FUZZ_SEED=$seed FUZZ_CASES=$cases \
    "$binary" --gtest_filter="Shards/MutationFuzz.*/$shard" \
    >"$logs/shard$shard.log" 2>&1 &
  pids+=($!)
done
failed=0
for shard in 0 1 2 3 4 5 6 7; do
  if ! wait "${pids[$shard]}"; then
    failed=1
    grep -h "FUZZ_ONLY" "$logs/shard$shard.log" || true
  fi
done
if [ "$failed" -eq 0 ]; then
  echo "all $((cases * 8)) cases ended normally"
fi
exit "$failed"
