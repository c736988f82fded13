#!/bin/bash
# --receive with a pcap whose last record is cut short: the frames before it play, the cut one
# is dropped without a word, exit 0. Expected: a warning naming the file and what is left unplayed.
# Usage: repro/receive-file-cut-short.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
HERE=$(dirname "$0")/..
DIR=$(mktemp -d); trap 'rm -rf "$DIR"' EXIT
python3 "$HERE/scripts/cdp-frame.py" --hex "$HERE/examples/neighbor-frame.hex" --pcap "$DIR/in.pcap" --at 1,2,3
head -c $(( $(stat -c %s "$DIR/in.pcap") - 20 )) "$DIR/in.pcap" > "$DIR/cut.pcap"
"$BIN/cdpd" --state "$HERE/examples/switch.json" --pcap "$DIR/out.pcap" --virtual-time 5 \
  --receive "Ethernet1=$DIR/cut.pcap" > /dev/null 2> "$DIR/err"
rc=$?
if [ $rc -eq 0 ] && grep -q "cut.pcap: .*truncated" "$DIR/err"; then echo "PASS: said: $(cat "$DIR/err")"
else echo "FAIL: exit $rc, nothing said about the cut record: $(cat "$DIR/err")"; fi
