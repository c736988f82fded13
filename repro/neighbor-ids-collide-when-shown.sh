#!/usr/bin/env bash
# Three neighbours whose Device-IDs differ only in a control byte ("dev\x01", "dev\x02",
# "dev?") are three entries, but `cdpd neighbors` (table and JSON) shows all three as "dev?":
# nothing tells them apart, and a JSON reader keyed on deviceId sees one device three times.
# Usage: repro/neighbor-ids-collide-when-shown.sh [BINDIR]. Prints FAIL while the fault is there.
set -uo pipefail
bin=${1:-$(dirname "$0")/../build/bin}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/s.json" <<'J'
{"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
 "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"addr": "00:11:22:33:44:55",
   "linkStatus": "up", "forwardingModel": "bridged"}}},
 "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}}
J
/usr/bin/python3 - "$tmp" "$here/scripts/cdp-frame.py" <<'PY'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("cf", sys.argv[2]); cf = importlib.util.module_from_spec(spec)
spec.loader.exec_module(cf)
for i, dev in enumerate([b"dev\x01", b"dev\x02", b"dev?"]):
    c = cf.with_checksum(bytes([2, 180, 0, 0]) + cf.tlv(1, dev) + cf.tlv(3, b"Gi1"), "cdp")
    cf.write_pcap(f"{sys.argv[1]}/{i}.pcap", cf.frame_of(c, bytes.fromhex("020000000001")), [1])
PY
"$bin/cdpd" --state "$tmp/s.json" --pcap "$tmp/o.pcap" --virtual-time 2 --status-at 2 \
  --receive Ethernet1="$tmp/0.pcap" --receive Ethernet1="$tmp/1.pcap" --receive Ethernet1="$tmp/2.pcap" >"$tmp/out" 2>&1
rows=$(sed -n '/^Device ID/,/^$/p' "$tmp/out" | grep -c ' Gi1$')
distinct=$(sed -n '/^Device ID/,/^$/p' "$tmp/out" | grep ' Gi1$' | sort -u | wc -l)
if [ "$rows" -eq 3 ] && [ "$distinct" -lt 3 ]; then
  echo "FAIL: $rows neighbours shown as $distinct distinct rows:"; sed -n '/^Device ID/,/^$/p' "$tmp/out"
elif [ "$rows" -eq 3 ]; then echo "ok: three neighbours, three distinct rows"
else echo "FAIL: expected 3 neighbours, saw $rows"; cat "$tmp/out"; fi
