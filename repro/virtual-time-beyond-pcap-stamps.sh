#!/bin/bash
# --virtual-time far beyond what a pcap time stamp holds: the stamps wrap (32-bit seconds), and
# once 30 s no longer moves the clock (a double near 1e300) cdpd writes frames at one instant
# without end instead of reaching the end of virtual time.
# Usage: repro/virtual-time-beyond-pcap-stamps.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
DIR=$(mktemp -d); trap 'rm -rf "$DIR"' EXIT
cat > "$DIR/state.json" <<'J'
{"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "up", "forwardingModel": "bridged"}}}}
J
cat > "$DIR/script.json" <<'J'
[{"at": 1e300, "state": {"l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}}}]
J
timeout 5 "$BIN/cdpd" --state "$DIR/state.json" --script "$DIR/script.json" --pcap "$DIR/out.pcap" \
  --virtual-time 1e308 2> "$DIR/err"
rc=$?
if [ $rc -eq 124 ]; then echo "FAIL: still writing after 5 s ($(stat -c %s "$DIR/out.pcap") bytes of pcap)"
elif [ $rc -eq 2 ] && grep -q "at most" "$DIR/err"; then echo "PASS: refused: $(cat "$DIR/err")"
else echo "FAIL: exit $rc: $(cat "$DIR/err")"; fi
