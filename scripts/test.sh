#!/usr/bin/env bash
# Sets up, builds both flavours and runs the whole test suite in each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
for flavour in release sanitize; do
  echo "== $flavour"
  "$root/scripts/build.sh" "$flavour"
  (cd "$root/build/$flavour" &&
     ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$(nproc)" --timeout 600)
done
