#!/usr/bin/env bash
# The engine's shared files on a real distributed file system: a GlusterFS
# server and two client machines on this one (scripts/gluster-lab), a volume
# of one brick and a replica of 3, each mounted from both clients. On each
# volume, writers on both clients insert records under the engine's locks
# (started together, before the others have opened the files), lock holders
# take every lock and sit on it, and programs of both kinds are killed at
# random and started again. Then every mount judges what it sees: every
# committed record found by its key, none lost or doubled, no key naming a
# wrong record, the checkers clean, the same answers through each client.
# Then, in a folder of its own, writers on client 2 die in the middle of an
# insert, and a writer on client 1 whose descriptors of the journals that
# machine's page cache serves meets each dead unit; judged the same way.
#
# Usage: scripts/shared_files.sh [options]
#   --build DIR      the build tree with share_load, ixcheck, laidb
#                    (default build/release)
#   --seconds S      how long the writers write on each volume (default 60)
#   --kills K        kills to make on each volume, spread over the time
#                    (default 300)
#   --writers W      writers on each client (default 4)
#   --batch B        inserts under one lock (default 1)
#   --volumes "V..." the volumes to run, of "one three" (default both)
#   --deadline S     give up (cleaning up all the same) after S seconds
# Exit status: 0 clean, 1 a fault found, 77 when this machine cannot run a
# GlusterFS server (it says why). Set-up and teardown are automatic and
# bounded in time, on failure too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
seconds=60
kills=300
writers=4
batch=1
volumes="one three"
deadline=0
while (($#)); do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --writers) writers=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    --volumes) volumes=$2; shift 2 ;;
    --deadline) deadline=$2; shift 2 ;;
    *) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
lab=$root/scripts/gluster-lab
load=$build/testing/share_load/share_load
for tool in "$load" "$build/tools/ixcheck/ixcheck" "$build/tools/laidb/laidb"; do
  [ -x "$tool" ] || { echo "shared_files: $tool is not built" >&2; exit 2; }
done
status=0
"$lab" check || status=$?
if [ "$status" -ne 0 ]; then
  echo "shared_files: SKIPPED: no GlusterFS server can run on this machine"
  exit "$status"
fi

state=$(mktemp -d /tmp/lairun-shared.XXXXXX)
work=$(mktemp -d /tmp/lairun-shared-logs.XXXXXX)
children=()
watchdog=
cleanup() {
  if [ -n "$watchdog" ]; then
    pkill -P "$watchdog" 2>/dev/null || true  # its sleep
    kill "$watchdog" 2>/dev/null || true
  fi
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  timeout 60 "$lab" down "$state" || echo "shared_files: teardown of $state failed" >&2
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "shared_files: stopped"; exit 1' INT TERM
if [ "$deadline" -gt 0 ]; then
  (sleep "$deadline" && echo "shared_files: over the deadline of $deadline s" &&
    kill -TERM $$) &
  watchdog=$!
fi
started=$(date +%s.%N)
"$lab" up "$state"
echo "shared_files: server and clients up in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s"

rand() { echo $((RANDOM % $1)); }

# judge_files VOLUME FOLDER KILLS LOGS: the files in FOLDER of the volume
# judged through each client's mount, the IDs in LOGS/*.log committed; KILLS
# inserts cut short may have left records without keys. 1 on a fault.
judge_files() {
  local v=$1 folder=$2 kills=$3 logs=$4
  local verdicts=() fault=0 c
  for c in 0 1; do
    local dir=$state/mnt/$v-c$((c + 1))/$folder verdict incomplete
    verdict=$("$load" judge "$dir" "$logs"/*.log) || fault=1
    echo "shared_files: $v/$folder through client $((c + 1)): $verdict"
    verdicts+=("$(echo "$verdict" | tail -1)")
    incomplete=$(echo "$verdict" | tail -1 | awk '{for (i = 1; i < NF; ++i) if ($i == "incomplete") print $(i + 1)}')
    if [ "${incomplete:-0}" -gt "$kills" ]; then
      fault=1
      echo "shared_files: $v/$folder: $incomplete records lack a key, more than the $kills kills"
    fi
    for f in SHARED.IXU SHARED.IXG; do
      "$build/tools/ixcheck/ixcheck" "$dir/$f" >"$logs/check.txt" 2>&1 ||
        { fault=1; echo "shared_files: $v/$folder: ixcheck $f: $(head -c 300 "$logs/check.txt")"; }
    done
    "$build/tools/laidb/laidb" check "$dir/SHARED.DBF" "$dir/SHARED.IXU" \
      "$dir/SHARED.IXG" >"$logs/check.txt" 2>&1 ||
      { fault=1; echo "shared_files: $v/$folder: laidb check: $(head -c 300 "$logs/check.txt")"; }
  done
  if [ "${verdicts[0]}" != "${verdicts[1]}" ]; then
    fault=1
    echo "shared_files: $v/$folder: the two clients see different files"
  fi
  return "$fault"
}

# dead_units VOLUME: in a folder of their own, writers on client 2 that die
# in the middle of an insert, each met next by a writer on client 1 whose
# descriptors of the journals that machine's page cache serves (a GlusterFS
# client hands such descriptors to the later opens of a file on the machine
# that made it, while the making one is open: the keeper made them). Every
# dead unit must be rolled back all the same; then the judges.
dead_units() {
  local v=$1
  local dirs=("$state/mnt/$v-c1/dead" "$state/mnt/$v-c2/dead")
  local logs=$work/$v-dead
  mkdir -p "$logs" "${dirs[0]}"
  "$load" create "${dirs[0]}"
  local keeper writer tries=0 change died=0 fault=0
  "$load" open "${dirs[0]}" 120 >"$logs/keeper.txt" 2>&1 &
  keeper=$!
  children+=("$keeper")
  until grep -qx open "$logs/keeper.txt" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 300 ] || ! kill -0 "$keeper" 2>/dev/null; then
      echo "shared_files: $v/dead: the keeper did not open the files: $(head -c 300 "$logs/keeper.txt")"
      return 1
    fi
    sleep 0.1
  done
  "$load" write "${dirs[0]}" c00000 1 120 "$logs/c00000.log" >"$logs/c00000.out" 2>&1 &
  writer=$!
  children+=("$writer")
  # Changes 8 to 16 of an insert fall after its first node write and before
  # its commit.
  for change in 8 10 12 14 16; do
    local status=0
    # In a shell of its own, which says nothing of the kill: 137 when killed.
    ("$load" die "${dirs[1]}" "$(printf 'd%05d' "$change")" "$change" \
      "$logs/d$change.log" >"$logs/d$change.out" 2>&1; exit $?) 2>/dev/null ||
      status=$?
    if [ "$status" -eq 137 ]; then
      died=$((died + 1))
    elif [ "$status" -ne 0 ]; then
      fault=1
      echo "shared_files: $v/dead: a dying writer failed: $(head -c 300 "$logs/d$change.out")"
    fi
    sleep 0.3  # the writer on client 1 takes the lock next
  done
  # The writer is still writing, else it failed.
  local status=0
  kill -KILL "$writer" 2>/dev/null || true
  wait "$writer" 2>/dev/null || status=$?
  if [ "$status" -ne 137 ]; then
    fault=1
    echo "shared_files: $v/dead: the writer on client 1 ended: $(head -c 300 "$logs/c00000.out")"
  fi
  kill -KILL "$keeper" 2>/dev/null || true
  wait "$keeper" 2>/dev/null || true
  judge_files "$v" dead $((died + 1)) "$logs" || fault=1
  echo "shared_files: $v/dead: $died writers died in a unit"
  return "$fault"
}

# run_volume VOLUME: the writers, holders and kills on it, then the judges.
run_volume() {
  local v=$1
  local dirs=("$state/mnt/$v-c1/db" "$state/mnt/$v-c2/db")
  local logs=$work/$v
  mkdir -p "$logs" "${dirs[0]}"
  "$load" create "${dirs[0]}"
  local generation=0 made=0
  declare -A kind=() client=() slot=()
  local end_at=$(($(date +%s) + seconds))
  start() {  # start KIND CLIENT SLOT
    local k=$1 c=$2 s=$3 left pid tag
    left=$((end_at - $(date +%s)))
    [ "$left" -gt 0 ] || return 0
    generation=$((generation + 1))
    if [ "$k" = w ]; then
      tag=$(printf '%s%s%04d' "$([ "$c" = 0 ] && echo a || echo b)" "$s" "$generation")
      "$load" write "${dirs[$c]}" "$tag" "$batch" "$left" "$logs/$tag.log" \
        >"$logs/$tag.out" 2>&1 &
    else
      tag=h$c$s$generation
      "$load" hold "${dirs[$c]}" "$left" >"$logs/$tag.out" 2>&1 &
    fi
    pid=$!
    children+=("$pid")
    kind[$pid]=$k
    client[$pid]=$c
    slot[$pid]=$s
  }
  for c in 0 1; do
    for s in $(seq 0 $((writers - 1))); do start w "$c" "$s"; done
    start h "$c" 0
  done
  # Kills spread over the time: a random live writer or holder each time,
  # started again at once under a new name.
  local pause_ms=$((seconds * 1000 / (kills + 1)))
  while [ "$(date +%s)" -lt "$end_at" ] && [ "$made" -lt "$kills" ]; do
    sleep "$(awk -v m=$((pause_ms / 2 + $(rand $((pause_ms + 1))))) 'BEGIN {printf "%.3f", m / 1000}')"
    local live=()
    for pid in "${!kind[@]}"; do kill -0 "$pid" 2>/dev/null && live+=("$pid"); done
    [ "${#live[@]}" -gt 0 ] || break
    local victim=${live[$(rand ${#live[@]})]}
    kill -KILL "$victim" 2>/dev/null || continue
    wait "$victim" 2>/dev/null || true
    made=$((made + 1))
    local k=${kind[$victim]} c=${client[$victim]} s=${slot[$victim]}
    unset "kind[$victim]" "client[$victim]" "slot[$victim]"
    start "$k" "$c" "$s"
  done
  local failed=0 inserted=0
  for pid in "${!kind[@]}"; do
    if ! wait "$pid"; then
      failed=$((failed + 1))
    fi
  done
  for out in "$logs"/*.out; do
    if grep -q inserted "$out"; then
      inserted=$((inserted + $(awk '/inserted/ {print $2}' "$out")))
    elif [ -s "$out" ]; then
      echo "shared_files: $v: $(basename "$out" .out): $(head -c 300 "$out")"
    fi
  done
  local fault=0
  judge_files "$v" db "$made" "$logs" || fault=1
  if [ "$failed" -ne 0 ]; then
    fault=1
    echo "shared_files: $v: $failed programs ended with a failure"
  fi
  echo "shared_files: $v: $made kills, $inserted records inserted by writers that finished, $((seconds)) s"
  return "$fault"
}

result=0
for v in $volumes; do
  run_volume "$v" || result=1
  dead_units "$v" || result=1
done
if [ "$result" -eq 0 ]; then
  echo "shared_files: clean"
else
  echo "shared_files: FAULTS FOUND"
fi
exit "$result"
