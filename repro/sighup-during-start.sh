#!/bin/bash
# A SIGHUP (a reload asked for) while cdpd is still reading its state file ends it (killed by
# SIGHUP, exit 129) instead of reloading once it runs.
# Usage: repro/sighup-during-start.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
DIR=$(mktemp -d); trap 'rm -rf "$DIR"' EXIT
python3 "$(dirname "$0")/../scripts/gen-state.py" 50000 "$DIR/state.json" > /dev/null
"$BIN/cdpd" --state "$DIR/state.json" --pcap "$DIR/out.pcap" --control "$DIR/control" 2> "$DIR/err" &
pid=$!
# Before main nothing can hold a signal: start once cdpd holds SIGHUP or reads its state.
held() { local m; m=$(awk '/^SigBlk/ {print $2}' /proc/$pid/status 2>/dev/null); [ -n "$m" ] && (( 0x$m & 1 )); }
reading() { ls -l /proc/$pid/fd 2>/dev/null | grep -q state.json; }
until held || reading || ! kill -0 $pid 2>/dev/null; do :; done
for i in $(seq 50); do kill -HUP $pid 2>/dev/null; sleep 0.005; done
sleep 1
if kill -0 $pid 2>/dev/null; then
  kill -TERM $pid; wait $pid; rc=$?
else
  wait $pid; rc=$?
fi
if [ $rc -eq 0 ]; then echo "PASS: still ran, exit 0 after SIGTERM"; else echo "FAIL: exit $rc after SIGHUPs during start-up"; cat "$DIR/err"; fi
