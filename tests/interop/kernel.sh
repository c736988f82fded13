#!/usr/bin/env bash
# Kernel mode: cdpd with no state file in one network namespace (and a UTS namespace of its
# own) announces its veths; tshark decodes on the peers in another namespace while links
# flap, appear, go, are renamed, re-made and readdressed, and the host name changes.
# Usage: tests/interop/kernel.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/netns.sh"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/check.sh"

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd

tx=$(netns_name ktx)
rx=$(netns_name krx)
netns_begin cdp-kernel "$tx" "$rx"
tmp=$netns_tmp
command -v tshark >/dev/null || abort "tshark is not installed (scripts/install-deps.sh)"
command -v unshare >/dev/null && command -v nsenter >/dev/null || abort "unshare and nsenter (util-linux) are needed"
[ -x "$cdpd" ] || abort "no cdpd in $1 (build it first)"

# veth NAME MAC: NAME in tx, its peer pNAME in rx, both up.
veth() { netns_pair "$tx" "$1" "$2" "$rx" "p$1"; }
veth e1 02:00:00:00:0e:01 && veth e2 02:00:00:00:0e:02 || abort "veth pairs"
ip -n "$tx" addr add 10.7.0.1/24 dev e1 && ip -n "$tx" route add default via 10.7.0.254 dev e1 || abort "addresses"

# Every frame on any link of rx: time, sender's port id, source MAC, system name, address, software.
ip netns exec "$rx" tshark -l -n -i any -Y cdp -T fields -E separator=/t \
  -e frame.time_epoch -e cdp.portid -e sll.src.eth -e cdp.system_name -e cdp.nrgyz.ip_address \
  -e cdp.software_version -e cdp.deviceid >"$tmp/frames.tsv" 2>"$tmp/tshark.err" &
netns_track $!
for ((n = 0; n < 100; n++)); do grep -qs "Capturing on" "$tmp/tshark.err" && break; sleep 0.1; done
grep -q "Capturing on" "$tmp/tshark.err" || abort "tshark does not start: $(tail -2 "$tmp/tshark.err")"
sleep 0.5

# frames PORT [SINCE]: frames with that port id since the epoch time SINCE.
frames() { awk -F'\t' -v p="$1" -v t="${2:-0}" '$2 == p && $1 >= t' "$tmp/frames.tsv"; }
# wait_frame PORT SINCE SECONDS: true when one arrives in time.
has_frames() { [ -n "$(frames "$@")" ]; }
wait_frame() { within "$3" has_frames "$1" "$2"; }
# wait_line TEXT SECONDS: cdpd's standard error says TEXT in time.
wait_line() { within "$2" grep -qF -- "$1" "$tmp/cdpd.err"; }
now() { date +%s.%N; }
flap() { ip -n "$tx" link set "$1" down && ip -n "$tx" link set "$1" up; }

# ---- refusals, before any frame: no CAP_NET_RAW
out=$(ip netns exec "$tx" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$cdpd" --interfaces 'e*' 2>&1)
status=$?
[ $status -eq 1 ] && [ "$(echo "$out" | wc -l)" -eq 1 ] && [[ "$out" == *CAP_NET_RAW* ]] &&
  ok "no CAP_NET_RAW: one line, exit 1" || bad "no CAP_NET_RAW: status $status, '$out'"

out=$(ip netns exec "$tx" timeout 1 "$cdpd" --interfaces 'e*' --management zz0 --pcap "$tmp/m.pcap" 2>&1)
[[ "$out" == *"no management address: frames carry 0.0.0.0 (--management zz0 does not exist)"* ]] &&
  ok "a --management that does not exist is warned about" || bad "--management zz0: '$out'"

# ---- not there yet: a pattern that matches nothing is one warning; its device sends once it appears
ip netns exec "$tx" "$cdpd" --interfaces 'zz*' --control "$tmp/late.control" 2>"$tmp/late.err" &
late=$!
pids+=($late)
sleep 0.5
t=$(now)
veth zz1 02:00:00:00:0e:21
wait_frame zz1 "$t" 3 && kill -0 "$late" 2>/dev/null && ok "nothing chosen yet: runs, and sends once a device matches" ||
  bad "nothing chosen yet: $(cat "$tmp/late.err")"
[ "$(head -1 "$tmp/late.err")" == "cdpd: warning: --interfaces: nothing matches zz* yet (no interface to announce on);"\
" sending as soon as one appears" ] && ok "nothing chosen yet: one warning naming the pattern" ||
  bad "nothing chosen yet said: $(cat "$tmp/late.err")"
kill -TERM "$late"
wait "$late"
ip -n "$tx" link del zz1

# ---- start: the kernel's names, MACs, host name, address and release
release=$(uname -sr)
start=$(now)
ip netns exec "$tx" unshare --uts sh -c "hostname kt1.lab.example && exec '$cdpd' --interfaces 'e*'" \
  2>"$tmp/cdpd.err" &
cdpd_pid=$!
netns_track "$cdpd_pid"
wait_frame e1 "$start" 5 && wait_frame e2 "$start" 5 || abort "no first frames: $(cat "$tmp/cdpd.err")"
IFS=$'\t' read -r _ port mac name addr software device <<<"$(frames e1 | head -1)"
[ "$port/$mac/$name/$addr" == "e1/02:00:00:00:0e:01/kt1.lab.example/10.7.0.1" ] &&
  ok "e1: kernel name, MAC, host name and address" || bad "e1 frame: $port $mac $name $addr"
[ "$software" == "${release%%-*}" ] && ok "software: kernel name and release up to its first '-'" ||
  bad "software '$software', want '${release%%-*}'"
[ "$device" == "02:00:00:00:0e:01" ] && ok "device id: the management interface's MAC" || bad "device id $device"
[ "$(frames e2 | head -1 | cut -f3)" == "02:00:00:00:0e:02" ] && ok "e2 with its own MAC" || bad "e2 frame"
wait_line "cdpd: e1: sending" 1 && wait_line "cdpd: e2: sending" 1 && ok "start lines" ||
  bad "start lines: $(cat "$tmp/cdpd.err")"

# ---- link flap: silence while down, a frame at once when up
ip -n "$tx" link set e2 down
wait_line "cdpd: e2: not sending: administratively down" 2 && ok "down line" || bad "no down line: $(cat "$tmp/cdpd.err")"
t=$(now)
ip -n "$tx" link set e2 up
wait_frame e2 "$t" 2 && ok "a frame within 2 s of link up" || bad "no frame after link up"

# ---- a veth added while running, then removed
t=$(now)
veth e3 02:00:00:00:0e:03
wait_frame e3 "$t" 3 && ok "an added veth sends" || bad "added veth e3 sends nothing: $(tail -3 "$tmp/cdpd.err")"
ip -n "$tx" link del e3
wait_line "cdpd: e3: not sending: device removed" 2 && ok "removed veth: device removed" ||
  bad "no line for the removed veth: $(tail -3 "$tmp/cdpd.err")"

# ---- a rename
ip -n "$tx" link set e2 down && ip -n "$tx" link set e2 name e9 && t=$(now) && ip -n "$tx" link set e9 up
wait_frame e9 "$t" 3 && ok "a renamed link sends under its new name" || bad "nothing from e9"
wait_line "cdpd: e2: not sending: renamed to e9" 1 && ok "the old name: renamed" || bad "no line for e2"

# ---- an address added and removed: the management address follows
ip -n "$tx" addr add 10.7.9.9/24 dev e1 && ip -n "$tx" addr del 10.7.0.1/24 dev e1
t=$(now)
flap e1
wait_frame e1 "$t" 3 && [ "$(frames e1 "$t" | head -1 | cut -f5)" == "10.7.9.9" ] &&
  ok "the new address is announced" || bad "address after change: $(frames e1 "$t" | head -1 | cut -f5)"
ip -n "$tx" addr del 10.7.9.9/24 dev e1
t=$(now)
flap e1
wait_frame e1 "$t" 3 && [ "$(frames e1 "$t" | head -1 | cut -f5)" == "0.0.0.0" ] &&
  ok "no address: 0.0.0.0" || bad "address after removal: $(frames e1 "$t" | head -1 | cut -f5)"
wait_line "warning: no management address" 1 && ok "0.0.0.0 warned about" || bad "no warning for 0.0.0.0"
ip -n "$tx" addr add 10.7.0.1/24 dev e1

# ---- the host name changes in cdpd's UTS namespace
child=$(pgrep -P "$cdpd_pid" || echo "$cdpd_pid")
nsenter -t "$child" -u hostname kt2
t=$(now)
sleep 0.2
flap e1
wait_frame e1 "$t" 3 && [ "$(frames e1 "$t" | head -1 | cut -f4)" == "kt2" ] &&
  ok "a host name change is announced" || bad "host name after change: $(frames e1 "$t" | head -1 | cut -f4)"

# ---- a device deleted and made again under its name
ip -n "$tx" link del e1
t=$(now)
veth e1 02:00:00:00:0e:11
wait_frame e1 "$t" 3 && [ "$(frames e1 "$t" | head -1 | cut -f3)" == "02:00:00:00:0e:11" ] &&
  ok "a device made again under its name sends with its new MAC" || bad "nothing from the new e1: $(tail -3 "$tmp/cdpd.err")"

# ---- SIGHUP reads the kernel afresh: nothing changed, nothing said
lines=$(wc -l <"$tmp/cdpd.err")
kill -HUP "$cdpd_pid"
sleep 0.5
[ "$(wc -l <"$tmp/cdpd.err")" -eq "$lines" ] && ok "SIGHUP with nothing changed says nothing" ||
  bad "SIGHUP said: $(tail -n +$((lines + 1)) "$tmp/cdpd.err")"

# ---- a netlink overrun while cdpd is stopped: the re-read finds the last state
kill -STOP "$cdpd_pid"
for ((i = 0; i < 3000; i++)); do echo "link set e1 down"; echo "link set e1 up"; done >"$tmp/flood.batch"
echo "link set e1 down" >>"$tmp/flood.batch"
ip -n "$tx" -batch "$tmp/flood.batch"
lines=$(wc -l <"$tmp/cdpd.err")
kill -CONT "$cdpd_pid"
if wait_line "kernel messages were lost" 5; then
  ok "an overrun is reported and read afresh"
else
  echo "note: no overrun this time (the socket kept up); the state must still be right"
fi
for ((n = 0; n < 40; n++)); do
  [ "$(grep -F "cdpd: e1:" "$tmp/cdpd.err" | tail -1)" == "cdpd: e1: not sending: administratively down" ] && break
  sleep 0.05
done
[ "$(grep -F "cdpd: e1:" "$tmp/cdpd.err" | tail -1)" == "cdpd: e1: not sending: administratively down" ] &&
  ok "after the flood e1 is known to be down" || bad "e1 after the flood: $(grep -F "cdpd: e1:" "$tmp/cdpd.err" | tail -1)"
t=$(now)
ip -n "$tx" link set e1 up
wait_frame e1 "$t" 3 && ok "and sends when up again" || bad "e1 silent after the flood"

kill -0 "$cdpd_pid" 2>/dev/null && ok "cdpd still runs" || bad "cdpd ended: $(tail -3 "$tmp/cdpd.err")"
grep -qiE "error|failed" "$tmp/cdpd.err" && bad "errors from cdpd: $(grep -iE "error|failed" "$tmp/cdpd.err")"
finish
