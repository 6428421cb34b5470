#!/usr/bin/env bash
# Records a second with 8 writers over 2 client machines (4 through each
# mount) on the GlusterFS volumes of scripts/gluster-lab, against the same
# load on this machine's disk (4 writers through each of two paths to one
# folder) and against SQLite on the same folders; with one insert a lock
# (request 80, 65, 81) and with 100. Prints one line a run and the ratios.
# With --rounds N each figure is the median of N runs, the kinds taking
# turns, so that a machine busy with other work weighs on all of them alike.
#
# Usage: scripts/shared_files_bench.sh [--build DIR] [--seconds S]
#                                      [--volumes "one three"] [--rounds N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
seconds=10
volumes="one three"
rounds=1
while (($#)); do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --volumes) volumes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
lab=$root/scripts/gluster-lab
load=$build/testing/share_load/share_load
[ -x "$load" ] || { echo "shared_files_bench: $load is not built" >&2; exit 2; }
status=0
"$lab" check || status=$?
[ "$status" -eq 0 ] || exit "$status"
state=$(mktemp -d /tmp/lairun-bench.XXXXXX)
local_dir=$(mktemp -d "${TMPDIR:-/tmp}/lairun-bench-local.XXXXXX")
trap 'timeout 60 "$lab" down "$state"; rm -rf "$local_dir"' EXIT
trap 'exit 1' INT TERM
"$lab" up "$state"

# rate ENGINE BATCH DIR_A DIR_B: records a second of 4 writers through each
# path. ENGINE is "engine" or "sqlite".
rate() {
  local kind=$1 batch=$2 a=$3 b=$4 out
  out=$(mktemp -d)
  rm -rf "$a/bench"
  mkdir -p "$a/bench"
  [ "$kind" = engine ] && "$load" create "$a/bench"
  local pids=()
  for i in 1 2 3 4; do
    for side in a b; do
      local dir
      [ "$side" = a ] && dir=$a/bench || dir=$b/bench
      if [ "$kind" = engine ]; then
        "$load" write "$dir" "$side${i}0000" "$batch" "$seconds" /dev/null >"$out/$side$i" 2>&1 &
      else
        "$load" sqlite "$dir" "$side${i}0000" "$batch" "$seconds" >"$out/$side$i" 2>&1 &
      fi
      pids+=($!)
    done
  done
  local failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
  [ "$failed" -eq 0 ] || echo "shared_files_bench: $failed writers failed: $(cat "$out"/* | grep -v inserted | head -3)" >&2
  # Records over the longest writer's time: a run whose index fills up ends
  # early, and its writers say how long they wrote.
  cat "$out"/* | awk -v s="$seconds" '
    /^inserted/ { n += $2; if ($4 > t) t = $4 }
    END { if (t == 0) t = s; printf "%.0f", n / t }'
  rm -rf "$out" "$a/bench"
}

# median RATE...: the middle one (the lower of the two middle ones).
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A r runs
for batch in 1 100; do
  for round in $(seq "$rounds"); do
    for kind in engine sqlite; do
      runs[$kind,$batch,local]+=" $(rate "$kind" "$batch" "$local_dir" "$local_dir/../$(basename "$local_dir")")"
      for v in $volumes; do
        runs[$kind,$batch,$v]+=" $(rate "$kind" "$batch" "$state/mnt/$v-c1" "$state/mnt/$v-c2")"
      done
    done
  done
  for kind in engine sqlite; do
    for where in local $volumes; do
      # shellcheck disable=SC2086
      r[$kind,$batch,$where]=$(median ${runs[$kind,$batch,$where]})
      if [ "$where" = local ]; then
        echo "$kind, $batch a lock, local disk: ${r[$kind,$batch,$where]} records/s (runs:${runs[$kind,$batch,$where]})"
      else
        echo "$kind, $batch a lock, volume $where over 2 clients: ${r[$kind,$batch,$where]} records/s (runs:${runs[$kind,$batch,$where]})"
      fi
    done
  done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
for batch in 1 100; do
  for v in $volumes; do
    echo "ratio, $batch a lock, volume $v: engine/sqlite $(ratio "${r[engine,$batch,$v]}" "${r[sqlite,$batch,$v]}"), engine local/remote $(ratio "${r[engine,$batch,local]}" "${r[engine,$batch,$v]}")"
  done
done
