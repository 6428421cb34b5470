#!/usr/bin/env bash
# Runs the kill harness with its full counts (every kill point of the larger
# scenarios and 1,000 random-instant kills each; 1,000 kills of writers under
# locks) on the optimised build, and the same for laidb's commands (pack
# with indexes, reindex, index, import, create); prints the counts of every
# scenario.
# Usage: scripts/crash_kills.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
CRASH_FULL=1 "$root/build/release/engine/engine_index_tests" \
  --gtest_filter='CrashTest.*' | grep -E '^crash |^\[ *(OK|FAILED|PASSED) '
CRASH_FULL=1 "$root/build/release/tools/laidb/laidb_inprocess_test" \
  --gtest_filter='LaidbKillTest.*' | grep -E '^crash |^\[ *(OK|FAILED|PASSED) '
