#!/usr/bin/env bash
# Neighbours in network namespaces: cdpd in kernel mode hears, on its veths, a second cdpd and
# frames written byte by byte (scripts/cdp-frame.py) on the peers, and `cdpd neighbors --json`
# shows them with their Port-ID, capabilities and native VLAN; bad checksums and malformed
# frames are counted and not listed, hold time 0 removes at once; a file-mode cdpd follows a
# device made again under its name.
# Usage: tests/interop/neighbors.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/netns.sh"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/check.sh"

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd
here=$(cd "$(dirname "$0")/../.." && pwd)
frame="$here/scripts/cdp-frame.py"

command -v python3 >/dev/null || skip "no python3 to write frames"
a=$(netns_name nba)
b=$(netns_name nbb)
netns_begin cdp-neighbors "$a" "$b"
tmp=$netns_tmp
[ -x "$cdpd" ] || abort "no cdpd in $1 (build it first)"
# veth N: aN in a, bN in b, both up.
veth() { netns_pair "$a" "a$1" "02:00:00:00:0a:0$1" "$b" "b$1"; }
veth 1 && veth 2 && veth 3 || abort "veth pairs"

ip netns exec "$a" "$cdpd" --interfaces 'a1,a2' --software listener-1.0 --control "$tmp/a.ctl" \
  >"$tmp/a.out" 2>"$tmp/a.err" &
netns_track $!
for ((n = 0; n < 100; n++)); do [ -S "$tmp/a.ctl" ] && break; sleep 0.05; done
[ -S "$tmp/a.ctl" ] || abort "cdpd does not start: $(tail -3 "$tmp/a.err")"

# neighbors: the JSON the listening cdpd gives.
neighbors() { "$cdpd" neighbors --json --control "$tmp/a.ctl"; }
# field DEVICE MEMBER...: a neighbour's members as JSON, space-separated; "absent" when the
# neighbour is not listed.
field() {
  neighbors | python3 -c '
import json, sys
for n in json.load(sys.stdin)["neighbors"]:
    if n["deviceId"] == sys.argv[1]:
        print(" ".join(json.dumps(n[m], sort_keys=True) for m in sys.argv[2:])); break
else:
    print("absent")' "$@"
}
# counter IFACE NAME: one of the listening cdpd's counters for IFACE.
counter() {
  neighbors | python3 -c '
import json, sys
for i in json.load(sys.stdin)["interfaces"]:
    if i["name"] == sys.argv[1]:
        print(i[sys.argv[2]]); break
else:
    print(0)' "$1" "$2"
}
# wait_for WHAT EXPECTED COMMAND...: true once COMMAND prints EXPECTED (within 10 s).
wait_for() {
  local expected=$1 got=
  shift
  for ((n = 0; n < 100; n++)); do
    got=$("$@" 2>&1)
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  echo "     got $got, expected $expected" >&2
  return 1
}
send() { ip netns exec "$b" python3 "$frame" --send "$@"; }

# A second cdpd, on b1.
ip netns exec "$b" "$cdpd" --interfaces b1 --device-mac 02:00:00:00:0b:01 --software peer2.0 \
  --control "$tmp/b.ctl" >"$tmp/b.out" 2>"$tmp/b.err" &
peer_pid=$!
netns_track "$peer_pid"
peer=02:00:00:00:0b:01
check "the second cdpd is heard on a1" wait_for '"a1"' field "$peer" interface
check "its Port-ID is its interface" wait_for '"b1"' field "$peer" portId
check "cdpd does not hear itself" test "$(field 02:00:00:00:0a:01 portId)" = absent
check "its platform and software" wait_for '"Norvik" "peer2.0"' field "$peer" platform software
check "it announces no capabilities and no native VLAN" wait_for '[] null' field "$peer" capabilities nativeVlan

# Frames written byte by byte, on b2.
send b2 --device-id access-7 --port-id GigabitEthernet1/0/7 --capabilities 0x29 --native-vlan 42 \
  --platform "cisco WS-C3750X" --address 192.0.2.7 || abort "cannot send on b2"
check "a crafted switch is heard on a2" wait_for '"a2"' field access-7 interface
check "with its Port-ID" wait_for '"GigabitEthernet1/0/7"' field access-7 portId
check "with its capabilities" wait_for '["Router", "Switch", "IGMP"]' field access-7 capabilities
check "with its native VLAN" wait_for '42' field access-7 nativeVlan
check "with its address" wait_for '[{"address": "192.0.2.7", "family": "ipv4"}]' field access-7 addresses

# Odd lengths summed by each rule are taken; a checksum of neither and a malformed frame are
# counted and never listed.
# 35 bytes of CDP each, the last 0x81, where the two rules differ.
send b2 --device-id odd-cdp-rule --port-id Gi0/10 --extra 00ff000581 --checksum cdp
send b2 --device-id odd-rfc-1071 --port-id Gi0/10 --extra 00ff000581 --checksum rfc1071
check "an odd frame summed by the CDP rule is taken" wait_for '"Gi0/10"' field odd-cdp-rule portId
check "an odd frame summed by RFC 1071 is taken" wait_for '"Gi0/10"' field odd-rfc-1071 portId
send b2 --device-id bad-sum --port-id Gi0/2 --checksum wrong
send b2 --device-id bad-vlan --port-id Gi0/3 --extra 000a000501
check "a wrong checksum is counted" wait_for 1 counter a2 checksumErrors
check "a malformed frame is counted" wait_for 1 counter a2 malformed
check "the bad checksum is not listed" wait_for absent field bad-sum portId
check "the malformed frame is not listed" wait_for absent field bad-vlan portId

# a3 is not announced on: what comes there is nobody's neighbour (cdpd listens on all devices
# through one socket and keeps only those it announces on).
send b3 --device-id not-chosen --port-id Gi0/3
send b2 --device-id after-not-chosen --port-id Gi0/4
wait_for '"Gi0/4"' field after-not-chosen portId >/dev/null
check "a device nobody announces on has no neighbours" test "$(field not-chosen portId)" = absent

# Not CDP: another protocol id behind the same SNAP header never reaches cdpd.
before=$(counter a2 framesReceived)
ip netns exec "$b" python3 - "$frame" <<'PY'
import socket, struct, sys
frame = bytes.fromhex("01000ccccccc02000000cd01") + struct.pack(">H", 8 + 4) + bytes.fromhex("aaaa0300000c2004") + bytes(4)
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW); s.bind(("b2", 0)); s.send(frame)
PY
send b2 --device-id after-dtp --port-id Gi0/9
wait_for '"Gi0/9"' field after-dtp portId >/dev/null
check "a DTP-like frame is filtered out by the kernel" test "$(counter a2 framesReceived)" = $((before + 1))

send b2 --device-id access-7 --port-id GigabitEthernet1/0/7 --ttl 0
check "hold time 0 removes at once" wait_for absent field access-7 portId
check "cdpd status shows a2's neighbours in its column" \
  sh -c "'$cdpd' status --control '$tmp/a.ctl' | grep -Eq '^a2 +.*odd-cdp-rule Gi0/10'"

# Hold time runs out: a 2 s neighbour goes by itself.
send b2 --device-id short-lived --port-id Gi0/5 --ttl 2
check "a short hold time is listed first" wait_for '"Gi0/5"' field short-lived portId
check "and gone when it runs out" wait_for absent field short-lived portId

# A device that goes takes its neighbours with it, hold time or not.
ip -n "$a" link del a2
check "a device gone takes its neighbours" wait_for absent field odd-cdp-rule portId

# File mode: a device deleted and made again under the name the state file gives is listened
# on again once a frame finds it (here the one a link-up sends), without a restart.
veth 4 || abort "veth a4"
state() {
  cat >"$tmp/file.json" <<EOF
{"bridging/config": {"bridgeMacAddr": "02:00:00:00:0a:04"},
 "sys/net/status": {"hostname": "file-mode"},
 "interface/status/all": {"intfStatus": {"a4": {"deviceName": "a4"}}},
 "interface/status/eth/phy/all": {"intfStatus": {
   "a4": {"addr": "02:00:00:00:0a:04", "linkStatus": "$1", "forwardingModel": "routed"}}},
 "l2discovery/cdp/config": {"intfNames": {"a4": true}}}
EOF
}
# listed DEVICE: whether the file-mode cdpd lists DEVICE.
listed() { "$cdpd" neighbors --json --control "$tmp/f.ctl" 2>/dev/null | grep -q "\"$1\""; }
# heard DEVICE: sends DEVICE's frame on b4 until the file-mode cdpd lists it (within 10 s).
heard() {
  for ((n = 0; n < 50; n++)); do
    send b4 --device-id "$1" --port-id Gi0/4 2>/dev/null
    listed "$1" && return 0
    sleep 0.2
  done
  return 1
}
# forgotten DEVICE: true once the file-mode cdpd no longer lists DEVICE (within 10 s).
forgotten() {
  for ((n = 0; n < 50; n++)); do
    listed "$1" || return 0
    sleep 0.2
  done
  return 1
}
state up
ip netns exec "$a" "$cdpd" --state "$tmp/file.json" --control "$tmp/f.ctl" >"$tmp/f.out" 2>"$tmp/f.err" &
file_pid=$!
netns_track "$file_pid"
for ((n = 0; n < 100; n++)); do [ -S "$tmp/f.ctl" ] && break; sleep 0.05; done
check "file mode hears a neighbour" heard before-renewal
ip -n "$a" link del a4 && veth 4 || abort "veth a4 again"
state down && kill -HUP "$file_pid" && sleep 0.5 && state up && kill -HUP "$file_pid"
check "file mode: a device made again forgets what the old one heard" forgotten before-renewal
check "and hears on the new one, without a restart" heard after-renewal
netns_stop "$file_pid"

# An interface whose kernel name is not UTF-8 hears a neighbour: cdpd neighbors gets JSON with
# the name as U+FFFD, and cdpd runs on (the answer's JSON once refused the name and ended cdpd).
odd=$'u\xff5'
netns_pair "$a" "$odd" 02:00:00:00:0a:05 "$b" b5 || abort "veth $odd"
ip netns exec "$a" "$cdpd" --interfaces "$odd" --control "$tmp/u.ctl" >"$tmp/u.out" 2>"$tmp/u.err" &
odd_pid=$!
netns_track "$odd_pid"
for ((n = 0; n < 100; n++)); do [ -S "$tmp/u.ctl" ] && break; sleep 0.05; done
# odd_listed: the neighbour heard on the oddly named interface, as cdpd neighbors --json names it.
odd_listed() {
  "$cdpd" neighbors --json --control "$tmp/u.ctl" 2>/dev/null | python3 -c '
import json, sys
print(*[ascii(n["interface"]) for n in json.load(sys.stdin)["neighbors"] if n["deviceId"] == "odd-name-peer"])'
}
for ((n = 0; n < 50; n++)); do
  send b5 --device-id odd-name-peer --port-id Gi0/5 2>/dev/null
  [ -n "$(odd_listed)" ] && break
  sleep 0.2
done
check "a neighbour on a name that is not UTF-8 is listed, the name as U+FFFD" test "$(odd_listed)" = "'u\\ufffd5'"
check "and cdpd runs on after answering" kill -0 "$odd_pid"
netns_stop "$odd_pid"

# --no-neighbors: no listener, and cdpd neighbors says why.
netns_stop "$peer_pid"
ip netns exec "$b" "$cdpd" --interfaces b1 --no-neighbors --control "$tmp/b.ctl" >"$tmp/b2.out" 2>"$tmp/b2.err" &
netns_track $!
for ((n = 0; n < 100; n++)); do [ -S "$tmp/b.ctl" ] && break; sleep 0.05; done
out=$("$cdpd" neighbors --control "$tmp/b.ctl" 2>&1); code=$?
check "--no-neighbors: cdpd neighbors says so (exit 1)" test "$code" = 1 -a -n "$(echo "$out" | grep -- --no-neighbors)"
check "the listening cdpd kept sending" sh -c "grep -q 'a1: sending' '$tmp/a.err' '$tmp/a.out'"
finish
