#!/usr/bin/env bash
# cdpd's frames through every independent CDP decoder at hand, used from the outside only:
# tshark (checksum and all six TLVs), tcpdump -vv (all six TLVs), scapy's CDP layer (the checksum
# it computes is the one sent) and cdpr (Device-ID, Port-ID, software, platform, live).
# Frames come from the file mode into pcaps (one run per management address, whose last byte is
# the frame's last, on ports whose names make the CDP part odd and even), and from the kernel
# mode on veths in network namespaces of the script's own.
# Usage: tests/interop/decoders.sh BINDIR [PCAP]: with PCAP, the file-mode checks read it in place
# of the last run's pcap (to see a check fail on frames known to be wrong).
# The last line is "N passed, M failed".
set -uo pipefail

. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/netns.sh"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/check.sh"

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BINDIR [PCAP]" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd
given_pcap=${2:-}

[ "$(id -u)" -eq 0 ] || skip "needs root (network namespaces, live capture)"
command -v ip >/dev/null || skip "no ip command (iproute2) to make network namespaces"
# scapy comes as a Debian package for the system's python.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
for tool in tshark tcpdump cdpr unshare; do
  command -v "$tool" >/dev/null || abort "$tool is not installed (scripts/install-deps.sh test)"
done
"$py" -c 'import scapy' 2>/dev/null || abort "scapy is not installed for $py (python3-scapy)"
[ -x "$cdpd" ] || abort "no cdpd in $1 (build it first)"

tx=$(netns_name dtx)
rx=$(netns_name drx)
netns_init cdp-decoders || abort "no scratch directory"
tmp=$netns_tmp

platform=Norvik

# ---- what each decoder reads, one line per frame: port, device, software, platform, system
# name, address; sorted, so that frames sent at the same time compare in any order

tshark_fields() {  # PCAP: the six values, then the checksum status and the TLV types
  tshark -r "$1" -Y cdp -T fields -E separator=/t -e cdp.portid -e cdp.deviceid -e cdp.software_version \
    -e cdp.platform -e cdp.system_name -e cdp.nrgyz.ip_address -e cdp.checksum.status -e cdp.tlv.type \
    2>"$tmp/tshark.err"
}

tcpdump_values() {  # PCAP
  tcpdump -vv -n -r "$1" 2>/dev/null | awk '
    function flush() { if (n) print port "\t" dev "\t" sw "\t" plat "\t" name "\t" addr; n = 0 }
    function quoted(s) { sub(/^[^'\'']*'\''/, "", s); sub(/'\''$/, "", s); return s }
    /CDPv2,/ { flush(); n = 1; port = dev = sw = plat = name = addr = ""; next }
    /^\tDevice-ID \(0x01\)/ { dev = quoted($0) }
    /^\tPort-ID \(0x03\)/ { port = quoted($0) }
    /^\tVersion String \(0x05\)/ { getline; sub(/^[ \t]+/, ""); sw = $0 }
    /^\tPlatform \(0x06\)/ { plat = quoted($0) }
    /^\tSystem Name \(0x14\)/ { name = quoted($0) }
    /^\tManagement Addresses \(0x16\)/ { addr = $NF }
    END { flush() }' | sort
}

# PCAP: per frame the Port-ID, the checksum sent, the one scapy computes over the same bytes,
# and the CDP part's length and last byte.
scapy_sums() {
  "$py" - "$1" <<'EOF' 2>"$tmp/scapy.err"
import sys
from scapy.all import rdpcap, load_contrib, Dot3
load_contrib("cdp")
from scapy.contrib.cdp import CDPv2_HDR, CDPMsgPortID
for p in rdpcap(sys.argv[1]):
    if CDPv2_HDR not in p:
        continue
    h = p[CDPv2_HDR]
    length = p[Dot3].len - 8  # less LLC and SNAP
    again = h.copy()
    again.cksum = None  # scapy fills it in when it builds the bytes
    port = h[CDPMsgPortID].iface.decode() if CDPMsgPortID in h else "?"
    print("%s\t0x%04x\t0x%04x\t%d\t0x%02x" % (port, h.cksum, CDPv2_HDR(bytes(again)).cksum, length,
                                         bytes(h)[length - 1]))
EOF
}

# "0x0001,0x0014" -> "1,20": tshark versions print TLV types either way.
decimal_list() {
  local out="" sep="" t
  IFS=, read -r -a types <<<"$1"
  for t in "${types[@]}"; do out+="$sep$((t))"; sep=","; done
  echo "$out"
}

# check_pcap WHAT PCAP EXPECTED: every decoder that reads files on the frames of PCAP, which must
# be those of EXPECTED (the sorted value lines).
check_pcap() {
  local what=$1 pcap=$2 want=$3 n
  n=$(wc -l <"$want")
  tshark_fields "$pcap" >"$tmp/t.tsv" || bad "$what: tshark failed: $(tail -2 "$tmp/tshark.err")"
  if [ "$(cut -f1-6 "$tmp/t.tsv" | sort)" == "$(cat "$want")" ]; then
    ok "$what: tshark decodes the six values of all $n frames"
  else
    bad "$what: tshark values differ:"$'\n'"$(diff <(cut -f1-6 "$tmp/t.tsv" | sort) "$want")"
  fi
  local good types
  good=$(awk -F'\t' '$7 == "1"' "$tmp/t.tsv" | wc -l)
  [ "$good" -eq "$n" ] && [ "$(wc -l <"$tmp/t.tsv")" -eq "$n" ] && ok "$what: tshark: checksum Good on all $n frames" ||
    bad "$what: tshark: checksum Good on $good of $n frames: $(awk -F'\t' '$7 != "1" { print $1 ": " $7 }' "$tmp/t.tsv" | tr '\n' ' ')"
  types=$(cut -f8 "$tmp/t.tsv" | while read -r l; do decimal_list "$l"; done | sort -u)
  [ "$types" == "1,3,5,6,20,22" ] && ok "$what: tshark: TLVs 1,3,5,6,20,22 on every frame" ||
    bad "$what: tshark TLV types: $(echo "$types" | tr '\n' ' ')"

  if [ "$(tcpdump_values "$pcap")" == "$(cat "$want")" ]; then
    ok "$what: tcpdump -vv decodes the six values of all $n frames"
  else
    bad "$what: tcpdump values differ:"$'\n'"$(diff <(tcpdump_values "$pcap") "$want")"
  fi

  scapy_sums "$pcap" >"$tmp/s.tsv" || bad "$what: scapy failed: $(tail -3 "$tmp/scapy.err")"
  # scapy alone takes an odd last byte 0x80 as the word 0x0080, where tshark, which found these
  # frames Good above, takes 0xFF7F: such frames are shown, not counted.
  local odd80 same
  odd80=$(awk -F'\t' '$4 % 2 == 1 && $5 == "0x80" { print $1 " sent " $2 ", scapy " $3 }' "$tmp/s.tsv")
  [ -n "$odd80" ] && echo "note $what: scapy's own sum of an odd last byte 0x80: $(echo "$odd80" | tr '\n' ';')"
  n=$((n - $(echo -n "$odd80" | grep -c '^')))
  same=$(awk -F'\t' '$2 == $3 && !($4 % 2 == 1 && $5 == "0x80")' "$tmp/s.tsv" | wc -l)
  [ "$same" -eq "$n" ] && [ "$(wc -l <"$tmp/s.tsv")" -eq "$(wc -l <"$want")" ] &&
    ok "$what: scapy computes the checksum sent on all $n frames" ||
    bad "$what: scapy agrees on $same of $n frames: $(awk -F'\t' '$2 != $3 { print $1 " sent " $2 ", scapy " $3 }' "$tmp/s.tsv" | tr '\n' ';')"
}

# ---- the file mode: one run per management address; four ports, CDP parts of both parities
bridge_mac=00:1c:73:0a:0b:0c
host=sw1
domain=lab.example
software_rev=4.2.1F-12345
software=${software_rev%%-*}
ports=(Ethernet1 Ethernet10 Ethernet100 Ethernet1000)
last_bytes=(1 127 128 200 255)  # 0x01 0x7f 0x80 0xc8 0xff
for last in "${last_bytes[@]}"; do
  addr=10.0.0.$last
  {
    echo '{'
    echo "  \"bridging/config\": {\"bridgeMacAddr\": \"$bridge_mac\"},"
    echo "  \"sys/net/status\": {\"hostname\": \"$host\", \"domainName\": \"$domain\"},"
    echo "  \"hardware/entmib\": {\"fixedSystem\": {\"softwareRev\": \"$software_rev\"}},"
    echo "  \"ip/status\": {\"ipIntfStatus\": {\"Management1\": \"$addr\"}},"
    sep=""
    echo -n '  "interface/status/eth/phy/all": {"intfStatus": {'
    for i in "${!ports[@]}"; do
      echo -n "$sep\"${ports[$i]}\": {\"addr\": \"02:00:00:00:01:0$i\", \"linkStatus\": \"up\", \"forwardingModel\": \"bridged\"}"
      sep=", "
    done
    echo '}},'
    sep=""
    echo -n '  "l2discovery/cdp/config": {"intfNames": {'
    for p in "${ports[@]}"; do echo -n "$sep\"$p\": true"; sep=", "; done
    echo '}}'
    echo '}'
  } >"$tmp/state-$last.json"
  for p in "${ports[@]}"; do
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$bridge_mac" "$software" "$platform" "$host.$domain" "$addr"
  done | sort >"$tmp/want-$last.tsv"
  pcap=$tmp/file-$last.pcap
  "$cdpd" --state "$tmp/state-$last.json" --pcap "$pcap" --virtual-time 1 2>"$tmp/cdpd.err" ||
    { bad "cdpd file mode, address $addr: $(tail -3 "$tmp/cdpd.err")"; continue; }
  if [ -n "$given_pcap" ] && [ "$last" == "${last_bytes[-1]}" ]; then pcap=$given_pcap; fi
  check_pcap "file mode, last byte $(printf '0x%02x' "$last")" "$pcap" "$tmp/want-$last.tsv"
done

# ---- the kernel mode on veths: captured by tcpdump, read live by cdpr
netns_add "$tx" || abort "setting up $tx"
netns_add "$rx" || abort "setting up $rx"
# Port-IDs of one and two characters: CDP parts of both parities.
live=(e1 e10)
macs=(02:00:00:00:0e:01 02:00:00:00:0e:10)
for i in "${!live[@]}"; do
  netns_pair "$tx" "${live[$i]}" "${macs[$i]}" "$rx" "p${live[$i]}" || abort "veth ${live[$i]}"
done
live_addr=10.7.0.200
ip -n "$tx" addr add "$live_addr/24" dev e1 || abort "address on e1"
live_host=kd1.lab.example
live_software="Live 1.2.3"
live_device=02:00:00:00:0d:01
for p in "${live[@]}"; do
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$live_device" "$live_software" "$platform" "$live_host" "$live_addr"
done | sort >"$tmp/want-live.tsv"

started() {  # FILE TEXT: TEXT shows in FILE within 10 s
  local n
  for ((n = 0; n < 100; n++)); do grep -qs -- "$2" "$1" && return 0; sleep 0.1; done
  return 1
}
for p in "${live[@]}"; do
  ip netns exec "$rx" tcpdump -U -n -i "p$p" -w "$tmp/live-$p.pcap" ether dst 01:00:0c:cc:cc:cc \
    2>"$tmp/tcpdump-$p.err" &
  netns_track $!
  # cdpr takes the first CDP frame it sees and ends.
  ip netns exec "$rx" timeout 20 cdpr -d "p$p" -v -t 15 >"$tmp/cdpr-$p.out" 2>&1 &
  netns_track $!
done
for p in "${live[@]}"; do
  started "$tmp/tcpdump-$p.err" "listening on" || abort "tcpdump does not capture on p$p: $(cat "$tmp/tcpdump-$p.err")"
done
sleep 0.5  # cdpr says nothing until a frame has come: give it the time tcpdump took

ip netns exec "$tx" unshare --uts sh -c "hostname $live_host && exec '$cdpd' --interfaces 'e*' --management e1 \
  --software '$live_software' --device-mac $live_device" 2>"$tmp/cdpd-live.err" &
cdpd_pid=$!
netns_track "$cdpd_pid"
have_frames() {
  local p
  for p in "${live[@]}"; do
    [ "$(tcpdump -r "$tmp/live-$p.pcap" 2>/dev/null | wc -l)" -ge 1 ] || return 1
  done
}
for ((n = 0; n < 50; n++)); do have_frames && break; sleep 0.1; done
have_frames || abort "no frames from cdpd on the veths: $(tail -3 "$tmp/cdpd-live.err")"
kill -TERM "$cdpd_pid"
wait "$cdpd_pid" 2>/dev/null
sleep 0.3
netns_end_tracked INT  # tcpdump writes out its pcap on it

# Only each link's first frame: cdpd sends again when a link comes up.
for p in "${live[@]}"; do
  tcpdump -r "$tmp/live-$p.pcap" -w "$tmp/first-$p.pcap" -c 1 2>/dev/null
done
"$py" - "$tmp/live.pcap" "${live[@]/#/$tmp/first-}" <<'EOF' 2>"$tmp/merge.err" || abort "merging the live pcaps: $(cat "$tmp/merge.err")"
import sys
from scapy.all import rdpcap, wrpcap
wrpcap(sys.argv[1], [p for f in sys.argv[2:] for p in rdpcap(f + ".pcap")])
EOF
check_pcap "kernel mode on veths" "$tmp/live.pcap" "$tmp/want-live.tsv"

# cdpr prints "NAME" then "  value:  VALUE" for the TLVs it knows.
cdpr_value() {  # FILE NAME
  awk -v name="$2" '$0 == name { getline; sub(/^  value:  /, ""); print; exit }' "$1"
}
for p in "${live[@]}"; do
  got=$(printf '%s\t%s\t%s\t%s' "$(cdpr_value "$tmp/cdpr-$p.out" "Port ID")" "$(cdpr_value "$tmp/cdpr-$p.out" "Device ID")" \
    "$(cdpr_value "$tmp/cdpr-$p.out" "Software version")" "$(cdpr_value "$tmp/cdpr-$p.out" "Platform")")
  want=$(printf '%s\t%s\t%s\t%s' "$p" "$live_device" "$live_software" "$platform")
  [ "$got" == "$want" ] && ok "cdpr on p$p: Port-ID, Device-ID, software and platform" ||
    bad "cdpr on p$p: got '$got', want '$want': $(tail -5 "$tmp/cdpr-$p.out")"
done
grep -qiE "error|failed" "$tmp/cdpd-live.err" && bad "errors from cdpd: $(grep -iE "error|failed" "$tmp/cdpd-live.err")"
finish
