#!/usr/bin/env bash
# cdpd at scale, in virtual time with --pcap: start-up to every first frame, peak memory, and the
# cost of one scripted one-interface change (a script of STEPS link flips, less the same run
# without it). Usage: scripts/bench-state.sh [BIN_DIR] [SIZES...]; the in-process figures for
# reloads come from `cdp_bench --benchmark_filter=BM_`(StartUp|ScriptStep|Reload|LoadFile).
set -euo pipefail
bin=${1:-build/bin}
shift || true
sizes=("${@:-1000 10000 100000}")
read -r -a sizes <<<"${sizes[*]}"
steps=${STEPS:-2000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak RSS in KiB of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin/cdpd" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}

printf '%-8s %12s %14s %16s %14s\n' N "start-up s" "peak RSS MiB" "KiB/interface" "step us"
for n in "${sizes[@]}"; do
  "$here/gen-state.py" "$n" "$work/s.json" --script "$work/script.json" --steps "$steps"
  read -r start rss < <(measure --state "$work/s.json" --pcap "$work/o.pcap" --virtual-time 0)
  read -r plain _ < <(measure --state "$work/s.json" --pcap "$work/o.pcap" --virtual-time 52)
  read -r scripted _ < <(measure --state "$work/s.json" --script "$work/script.json" --pcap "$work/o.pcap" \
                              --virtual-time 52)
  awk -v n="$n" -v s="$start" -v r="$rss" -v p="$plain" -v c="$scripted" -v k="$steps" 'BEGIN {
    step = (c - p) / k * 1e6; if (step < 0) step = 0
    printf "%-8d %12.2f %14.1f %16.2f %14.1f\n", n, s, r / 1024, r / n, step }'
done
