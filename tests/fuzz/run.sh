#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, at most JOBS at once (default 4), and prints one
# line per target: executions and findings. The corpus grows in WORKDIR (kept between runs);
# findings are written there as crash-*, leak-*, timeout-*, oom-*.
# Usage: tests/fuzz/run.sh BUILD_DIR SECONDS [WORKDIR] [JOBS]
set -uo pipefail
build=${1:?build dir}
seconds=${2:?seconds per target}
here=$(cd "$(dirname "$0")" && pwd)
work=${3:-$build/fuzz-work}
jobs=${4:-4}
targets=(state script netlink netlink_host frame_decode frame_encode control neighbors)
# A state file and its reload, written compactly, fit in 1 KB; longer inputs only cost time
# (about a third more executions per second than the 2 KB the seeds would let it grow to).
declare -A options=([state]="-max_len=1024")

run_one() {
  local t=$1 dir=$work/$t
  mkdir -p "$dir/corpus"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$t" ${options[$t]:-} -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" corpus "$here/corpus/$t" >"$dir/log" 2>&1)
}

mkdir -p "$work"
running=0
for t in "${targets[@]}"; do
  rm -f "$work/$t/log"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
for t in "${targets[@]}"; do
  dir=$work/$t
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log" | tail -1)
  findings=$(find "$dir" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
             -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  if [ -z "$execs" ]; then
    execs=$(grep -o '^#[0-9]*' "$dir/log" | tail -1 | tr -d '#')
    [ "$findings" -eq 0 ] && findings="?"
  fi
  printf 'fuzz_%-13s %12s executions  %s findings\n' "$t" "${execs:-0}" "$findings"
  [ "$findings" != 0 ] && { status=1; grep -m3 -E 'ERROR|property failed|SUMMARY' "$dir/log" | sed 's/^/    /'; }
done
exit $status
