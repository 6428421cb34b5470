#!/usr/bin/env bash
# Builds one flavour: release (optimised) or sanitize (AddressSanitizer and
# UndefinedBehaviorSanitizer). Usage: scripts/build.sh [release|sanitize]
set -euo pipefail
flavour=${1:-release}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$flavour" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) opts=(-DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$flavour" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$root/build/$flavour"
