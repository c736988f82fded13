#!/usr/bin/env bash
# A neighbour whose Device-ID or platform is not ASCII (a wide or a multi-byte character)
# pushes the rest of its row out of the columns of `cdpd neighbors` and of the neighbour
# table under `cdpd status`: widths were counted in bytes, not in a terminal's columns.
# Usage: repro/neighbor-table-columns-count-bytes.sh [BINDIR]. Prints FAIL while the fault is there.
set -uo pipefail
bin=${1:-$(dirname "$0")/../build/bin}
frame=$(dirname "$0")/../scripts/cdp-frame.py
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/s.json" <<'J'
{"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
 "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"addr": "00:11:22:33:44:55",
   "linkStatus": "up", "forwardingModel": "bridged"}}},
 "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}}
J
python3 "$frame" --device-id "交换机一号" --port-id Gi1 --platform "平台" --pcap "$tmp/a.pcap" --at 1
python3 "$frame" --device-id "café" --port-id Gi2 --pcap "$tmp/b.pcap" --at 1
"$bin/cdpd" --state "$tmp/s.json" --pcap "$tmp/o.pcap" --virtual-time 2 --status-at 2 \
  --receive Ethernet1="$tmp/a.pcap" --receive Ethernet1="$tmp/b.pcap" >"$tmp/out" 2>&1
sed -n '/^Device ID/,/^$/p' "$tmp/out" >"$tmp/table"
[ -s "$tmp/table" ] || { echo "FAIL: no neighbour table"; cat "$tmp/out"; exit 1; }
/usr/bin/python3 - "$tmp/table" <<'PY'
import sys, unicodedata
def cols(s): return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().split("\n") if l]
want = lines[0].index("Local Intrfce")
bad = [l for l in lines[1:] if cols(l[:l.index("Ethernet1")]) != want]
print("FAIL: rows out of their columns:\n" + "\n".join(lines) if bad else "ok: every row in its columns")
PY
