#!/bin/bash
# --pcap naming a FIFO nobody reads: cdpd blocks in open(2) with SIGTERM and SIGINT already
# blocked for its event loop, so neither ends it (only SIGKILL), and it says nothing.
# Expected: says it waits for a reader, and a stop signal ends it (exit 0).
# Usage: repro/pcap-fifo-deaf-to-sigterm.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
HERE=$(dirname "$0")/..
DIR=$(mktemp -d); trap 'rm -rf "$DIR"' EXIT
mkfifo "$DIR/fifo"
"$BIN/cdpd" --state "$HERE/examples/switch.json" --pcap "$DIR/fifo" --virtual-time 100 2> "$DIR/err" &
pid=$!
sleep 1
kill -TERM $pid
for i in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  kill -KILL $pid; wait $pid 2>/dev/null
  echo "FAIL: still blocked 2 s after SIGTERM (killed); said: $(cat "$DIR/err")"
else
  wait $pid; rc=$?
  if [ $rc -eq 0 ]; then echo "PASS: exit 0 after SIGTERM; said: $(cat "$DIR/err")"; else echo "FAIL: exit $rc"; fi
fi
