#!/usr/bin/env bash
# Sets up, builds and runs the speed test lairun11 end to end in a fresh
# temporary directory: the machine's collate table, then the record count
# given (default 100000). Usage: scripts/speedtest.sh [records]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-100000}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'N\n%s\n' "$records" | "$root/build/release/speedtest/lairun11"
