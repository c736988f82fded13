#!/bin/bash
# `cdpd status` (the table) against a cdpd of 20,000 interfaces: every cell made a new C.UTF-8
# locale (the locale file opened and mapped each time), so the table took about 12 s of mostly
# system time where --json takes well under one; at 10^5 interfaces a minute.
# Usage: repro/status-table-slow.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
DIR=$(mktemp -d); trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$DIR"' EXIT
python3 "$(dirname "$0")/../scripts/gen-state.py" 20000 "$DIR/state.json" > /dev/null
"$BIN/cdpd" --state "$DIR/state.json" --pcap "$DIR/out.pcap" --control "$DIR/control" 2> "$DIR/err" &
pid=$!
until "$BIN/cdpd" status --json --control "$DIR/control" > /dev/null 2>&1; do sleep 0.2; done
start=$(date +%s.%N)
"$BIN/cdpd" status --control "$DIR/control" > "$DIR/table"
took=$(echo "$(date +%s.%N) - $start" | bc)
rows=$(grep -c "^Ethernet" "$DIR/table")
if [ "$rows" -eq 20000 ] && [ "$(echo "$took < 4" | bc)" -eq 1 ]; then echo "PASS: $rows rows in $took s"
else echo "FAIL: $rows rows in $took s"; fi
