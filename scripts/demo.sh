#!/usr/bin/env bash
# Runs cdpd on the example switch in virtual time into a pcap file and shows the frames sent:
# decoded by tshark when it is installed, else by cdpd's own summary; then the same run as a
# timeline, where Ethernet1's link flap and Ethernet2's late start show as gaps; last, what the
# switch hears: the neighbour frame of examples/neighbor-frame.hex received on Ethernet1.
set -euo pipefail
bindir=${1:?usage: scripts/demo.sh BINDIR}
seconds=${DEMO_SECONDS:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
pcap=${DEMO_PCAP:-$bindir/demo.pcap}
tshark=${TSHARK:-tshark}
run=("$bindir/cdpd" --state "$here/examples/switch.json" --script "$here/examples/script.json"
     --pcap "$pcap" --virtual-time "$seconds")

echo "cdpd on examples/switch.json with examples/script.json, ${seconds} s of virtual time -> $pcap"
if command -v "$tshark" >/dev/null 2>&1; then
  "${run[@]}"
  printf '%-9s %-17s %-17s %s\n' time source device-id port-id
  "$tshark" -r "$pcap" -T fields -E separator=/t -e frame.time_epoch -e eth.src -e cdp.deviceid -e cdp.portid \
      2> >(grep -v '^Running as user' >&2) \
    | awk -F'\t' '{ printf "%-9.3f %-17s %-17s %s\n", $1, $2, $3, $4 }'
else
  echo "(tshark not found: cdpd's own summary)"
  "${run[@]}" --summary
fi
echo
echo "The same run as a timeline:"
"${run[@]}" --summary=timeline
echo
echo "The switch's neighbours: examples/neighbor-frame.hex received on Ethernet1 at 5 s and 65 s,"
echo "as cdpd status and cdpd neighbors show them at 70 s:"
python3 "$here/scripts/cdp-frame.py" --hex "$here/examples/neighbor-frame.hex" --pcap "$bindir/demo-neighbor.pcap" --at 5,65
"${run[@]}" --receive "Ethernet1=$bindir/demo-neighbor.pcap" --status-at 70 | sed -n '/^neighbours/,$p'
