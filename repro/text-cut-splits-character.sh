#!/usr/bin/env bash
# A text cut to fit the frame (software over the frame's budget) or the 80-byte host name
# must not end in the first bytes of a UTF-8 character: tshark and the switch show a bad one.
# Usage: repro/text-cut-splits-character.sh [BINDIR]. Prints FAIL while the fault is there.
set -uo pipefail
bin=${1:-$(dirname "$0")/../build/bin}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp/s.json" <<'PY'
import json, sys
json.dump({
  "bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
  "sys/net/status": {"hostname": "a" + "é" * 45, "domainName": ""},
  "hardware/entmib": {"fixedSystem": {"softwareRev": "é" * 300}},
  "interface/status/eth/phy/all": {"intfStatus": {"EEE": {"addr": "00:11:22:33:44:55",
      "linkStatus": "up", "forwardingModel": "bridged"}}},
  "l2discovery/cdp/config": {"intfNames": {"EEE": True}}}, open(sys.argv[1], "w"))
PY
"$bin/cdpd" --state "$tmp/s.json" --pcap "$tmp/f.pcap" --virtual-time 0 2>/dev/null
[ -s "$tmp/f.pcap" ] || { echo "FAIL: no frame"; exit 1; }
tshark -r "$tmp/f.pcap" -T fields -E separator=/t -e cdp.software_version -e cdp.system_name 2>/dev/null >"$tmp/t"
/usr/bin/python3 - "$tmp/f.pcap" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()[40:]  # one record: 24 file + 16 record header
cdp, off, bad = data[22:], 4, []
while off + 4 <= len(cdp):
    t, l = int.from_bytes(cdp[off:off+2], "big"), int.from_bytes(cdp[off+2:off+4], "big")
    if t in (3, 5, 20):
        try: cdp[off+4:off+l].decode("utf-8")
        except UnicodeDecodeError as e: bad.append(f"TLV {t} ends in a split character ({e.reason})")
    off += max(l, 4)
print("FAIL: " + "; ".join(bad) if bad else "ok: every cut text is whole UTF-8")
PY
