#!/usr/bin/env bash
# An interface whose `addr` in the state is a group (multicast or broadcast) MAC sends CDP
# frames with that source address. IEEE 802 allows only an individual address as a source:
# switches drop such frames (and some count them as errors); no decoder flags it.
# Usage: repro/source-mac-group-address.sh [BINDIR]. Prints FAIL while the fault is there.
set -uo pipefail
bin=${1:-$(dirname "$0")/../build/bin}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/s.json" <<'J'
{"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
 "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"addr": "01:00:0c:cc:cc:cc",
   "linkStatus": "up", "forwardingModel": "bridged"}}},
 "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}}
J
"$bin/cdpd" --state "$tmp/s.json" --pcap "$tmp/o.pcap" --virtual-time 0 >"$tmp/out" 2>&1
src=$(tshark -r "$tmp/o.pcap" -T fields -e eth.src -e eth.src.ig 2>/dev/null | head -1)
case "$src" in
  *$'\t'1|*$'\t'True) echo "FAIL: a frame was sent with the group source address ${src%%$'\t'*}";;
  "") echo "ok: no frame with a group source address"; grep cdpd: "$tmp/out";;
  *) echo "ok: source ${src%%$'\t'*}";;
esac
