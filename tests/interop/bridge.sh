#!/usr/bin/env bash
# Kernel mode as the switch side sees it: cdpd in one network namespace, tshark on the peers of
# its veths in another. A bridge over two of the veths must leave one neighbour per cable; a
# bond's members (where this kernel has the bond driver) send from their own MACs; the
# management address follows addresses and the routes the kernel drops; names with control
# bytes or bytes that are not UTF-8, device churn with SIGHUPs, a SIGHUP with no descriptor
# left and a start in the churn keep cdpd running.
# Usage: tests/interop/bridge.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/netns.sh"
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/check.sh"

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd

tx=$(netns_name btx)
rx=$(netns_name brx)
netns_begin cdp-bridge "$tx" "$rx"
tmp=$netns_tmp
command -v tshark >/dev/null || abort "tshark is not installed (scripts/install-deps.sh)"
command -v prlimit >/dev/null || abort "prlimit (util-linux) is needed"
[ -x "$cdpd" ] || abort "no cdpd in $1 (build it first)"

# veth NAME PEER MAC: NAME in tx, PEER in rx, both up.
veth() { netns_pair "$tx" "$1" "$3" "$rx" "$2"; }
# A bridge over uxe4 and uxe5, with the host's address on it, as on a hypervisor.
veth uxe4 p4 02:00:00:00:0b:04 && veth uxe5 p5 02:00:00:00:0b:05 || abort "veth pairs"
ip -n "$tx" link add uxbr0 type bridge && ip -n "$tx" link set uxe4 master uxbr0 &&
  ip -n "$tx" link set uxe5 master uxbr0 && ip -n "$tx" link set uxbr0 up || abort "bridge"
ip -n "$tx" addr add 10.9.0.1/24 dev uxbr0 || abort "bridge address"
# Two routed ports, each with a default route.
veth uxr1 pr1 02:00:00:00:0b:11 && veth uxr2 pr2 02:00:00:00:0b:12 || abort "routed veth pairs"
ip -n "$tx" addr add 10.7.0.1/24 dev uxr1 && ip -n "$tx" addr add 10.8.0.1/24 dev uxr2 &&
  ip -n "$tx" route add default via 10.7.0.254 dev uxr1 metric 100 &&
  ip -n "$tx" route add default via 10.8.0.254 dev uxr2 metric 200 || abort "routes"
# A name that is not UTF-8, and one of the kernel's longest (15 bytes).
veth $'ux\xff' pff 02:00:00:00:0b:ff || abort "a veth named ux\\xff"
veth uxabcdefghijklm p15 02:00:00:00:0b:15 || abort "a veth with a 15-byte name"
peers=(p4 p5 pr1 pr2 pff p15)
bond=""
if ip -n "$tx" link add uxbd0 type bond mode active-backup 2>/dev/null; then
  bond=uxbd0
  veth uxm1 pm1 02:00:00:00:0b:21 && veth uxm2 pm2 02:00:00:00:0b:22 || abort "bond member veths"
  ip -n "$tx" link set uxm1 down && ip -n "$tx" link set uxm2 down &&
    ip -n "$tx" link set uxm1 master uxbd0 && ip -n "$tx" link set uxm2 master uxbd0 &&
    ip -n "$tx" link set uxbd0 up && ip -n "$tx" link set uxm1 up && ip -n "$tx" link set uxm2 up || abort "bond"
  peers+=(pm1 pm2)
else
  echo "note: this kernel has no bond driver; bond members are checked by the unit tests alone"
fi

# Every CDP frame on each peer: time, the peer it came to, port id, source MAC, address.
args=()
for p in "${peers[@]}"; do args+=(-i "$p"); done
ip netns exec "$rx" tshark -l -n "${args[@]}" -Y cdp -T fields -E separator=/t \
  -e frame.time_epoch -e frame.interface_name -e cdp.portid -e eth.src -e cdp.nrgyz.ip_address \
  >"$tmp/frames.tsv" 2>"$tmp/tshark.err" &
netns_track $!
for ((n = 0; n < 100; n++)); do grep -qs "Capturing on" "$tmp/tshark.err" && break; sleep 0.1; done
grep -q "Capturing on" "$tmp/tshark.err" || abort "tshark does not start: $(tail -2 "$tmp/tshark.err")"
sleep 0.5

now() { date +%s.%N; }
# frames PEER [SINCE]: the frames that came to PEER since the epoch time SINCE.
frames() { awk -F'\t' -v p="$1" -v t="${2:-0}" '$2 == p && $1 >= t' "$tmp/frames.tsv"; }
has_frames() { [ -n "$(frames "$@")" ]; }
wait_frame() { within "$3" has_frames "$1" "$2"; }  # PEER SINCE SECONDS
# wait_line TEXT SECONDS: cdpd's standard error says TEXT in time.
wait_line() { within "$2" grep -qF -- "$1" "$tmp/cdpd.err"; }
wait_line_in() { within "$3" grep -qF -- "$1" "$2"; }  # TEXT FILE SECONDS
# flap PEER: carrier lost and back on the port behind PEER (routes stay, unlike a port set down);
# the pause outlasts the kernel's coalescing of carrier changes (up to a second).
flap() { ip -n "$rx" link set "$1" down && sleep 1.5 && ip -n "$rx" link set "$1" up; }
# address_after PEER: the address in the first frame to PEER after its carrier came back.
address_after() {
  local t
  t=$(now)
  flap "$1"
  wait_frame "$1" "$t" 3 && frames "$1" "$t" | head -1 | cut -f5
}

start=$(now)
ip netns exec "$tx" "$cdpd" --interfaces 'ux*' 2>"$tmp/cdpd.err" &
cdpd_pid=$!
netns_track "$cdpd_pid"
for p in p4 p5 pr1 pr2 p15; do wait_frame "$p" "$start" 5 || abort "no first frame on $p: $(cat "$tmp/cdpd.err")"; done
sleep 1  # a frame the bridge floods would come with the first ones

# ---- one neighbour per cable with a bridge present
for pair in p4/uxe4 p5/uxe5 pr1/uxr1 pr2/uxr2; do
  peer=${pair%/*}
  ports=$(frames "$peer" | cut -f3 | sort -u | tr '\n' ' ')
  [ "$ports" == "${pair#*/} " ] && ok "$peer sees one neighbour, ${pair#*/}" || bad "$peer sees port ids: $ports"
done
[ "$(frames p4 | head -1 | cut -f4)" == "02:00:00:00:0b:04" ] && ok "a bridge port sends with its own MAC" ||
  bad "source on p4: $(frames p4 | head -1 | cut -f4)"
wait_line "cdpd: warning: uxbr0 is left out: it floods each frame to other ports" 1 &&
  ok "the bridge named by a pattern is left out, and why is said" || bad "no warning for uxbr0: $(cat "$tmp/cdpd.err")"

# ---- names: one that is not UTF-8 is announced, one with a control byte left out
[ -n "$(frames pff)" ] && ok "ux\\xff sends" || bad "nothing from ux\\xff: $(cat "$tmp/cdpd.err")"
[ "$(frames p15 | head -1 | cut -f3)" == uxabcdefghijklm ] && ok "a 15-byte name is the whole port id" ||
  bad "port id on p15: $(frames p15 | head -1 | cut -f3)"
wait_line 'cdpd: ux\xff: sending' 1 && ok "its line shows it escaped" || bad "no escaped line for ux\\xff"
ip -n "$tx" link add $'ux\x01x' type veth peer name pc1 && ip -n "$tx" link set $'ux\x01x' up &&
  ip -n "$tx" link add $'ux\x7f' type veth peer name pc2 && ip -n "$tx" link set $'ux\x7f' up &&
  ip -n "$tx" link add $'ux\x1b[2J' type veth peer name pc3 && ip -n "$tx" link set $'ux\x1b[2J' up || abort "control-byte names"
wait_line 'cdpd: warning: ux\x01x is left out: its name holds a control byte' 2 &&
  wait_line 'cdpd: warning: ux\x7f is left out: its name holds a control byte' 1 &&
  wait_line 'cdpd: warning: ux\x1b[2J is left out: its name holds a control byte' 1 &&
  ok "names with a control byte, ESC or DEL are left out with a warning" || bad "control-byte names: $(tail -3 "$tmp/cdpd.err")"
kill -0 "$cdpd_pid" 2>/dev/null && ok "cdpd runs on" || abort "cdpd ended: $(tail -3 "$tmp/cdpd.err")"

# ---- bond members send from their own MACs, not the bond's
if [ -n "$bond" ]; then
  for pair in pm1/02:00:00:00:0b:21 pm2/02:00:00:00:0b:22; do
    src=$(frames "${pair%/*}" | tail -1 | cut -f4)
    [ "$src" == "${pair#*/}" ] && ok "${pair%/*}: a bond member's own MAC" || bad "${pair%/*}: source $src, want ${pair#*/}"
  done
fi

# ---- the management address: the default route's, then the one left when the kernel drops it
[ "$(frames pr1 | head -1 | cut -f5)" == "10.7.0.1" ] && ok "the lowest-metric default route's address" ||
  bad "first address $(frames pr1 | head -1 | cut -f5)"
wait_line "cdpd: management address 10.7.0.1 (uxr1)" 1 && ok "the choice is said" || bad "no management line"
ip -n "$tx" link set uxr1 down
ip -n "$tx" route show default | grep -q uxr1 && echo "note: this kernel kept uxr1's route while down"
wait_line "cdpd: management address 10.8.0.1 (uxr2)" 2 && ok "a route the kernel drops silently is dropped" ||
  bad "after uxr1 down: $(tail -3 "$tmp/cdpd.err")"
addr=$(address_after pr2)
[ "$addr" == "10.8.0.1" ] && ok "frames carry the next route's address" || bad "after uxr1 down: '$addr'"
ip -n "$tx" link set uxr1 up
# No route left: addresses decide, on every change of any interface.
ip -n "$tx" route del default dev uxr2 || abort "uxr2's route"
for a in 10.7.0.1/24:uxr1 10.8.0.1/24:uxr2 10.9.0.1/24:uxbr0; do ip -n "$tx" addr del "${a%:*}" dev "${a#*:}"; done
ip -n "$tx" addr add 10.5.0.5/24 dev uxe5
wait_line "cdpd: management address 10.5.0.5 (uxe5)" 2 && ok "an address on another interface is taken at once" ||
  bad "after the addresses moved: $(tail -3 "$tmp/cdpd.err")"
addr=$(address_after p4)
[ "$addr" == "10.5.0.5" ] && ok "and announced" || bad "address after the move: '$addr'"
[ "$(grep -c "management address 10.5.0.5" "$tmp/cdpd.err")" -eq 1 ] && ok "said once" ||
  bad "said $(grep -c "management address 10.5.0.5" "$tmp/cdpd.err") times"

# ---- device churn with SIGHUPs, as on a container host: re-reads that fail wait, cdpd runs on
for ((i = 0; i < 200; i++)); do echo "link add ct$i type veth peer name pct$i"; done >"$tmp/many.batch"
ip -n "$tx" -batch "$tmp/many.batch" || abort "200 veth pairs"
(for ((i = 0; i < 400; i++)); do
  ip -n "$tx" link add ctchurn type veth peer name pctchurn 2>/dev/null
  ip -n "$tx" link del ctchurn 2>/dev/null
done) &
churn=$!
for ((i = 0; i < 15; i++)); do kill -HUP "$cdpd_pid" 2>/dev/null; sleep 0.2; done
wait "$churn"
kill -0 "$cdpd_pid" 2>/dev/null && ok "churn and SIGHUPs: cdpd runs on" || abort "cdpd ended in the churn: $(tail -3 "$tmp/cdpd.err")"
grep -q "cannot read the kernel afresh" "$tmp/cdpd.err" && echo "note: a re-read failed in the churn and was tried again"

# ---- SIGHUP with no descriptor left: a warning, the state stays, it works once one is free
lowest=0
while [ -e "/proc/$cdpd_pid/fd/$lowest" ]; do lowest=$((lowest + 1)); done
hard=$(prlimit --pid "$cdpd_pid" --nofile --output HARD --noheadings)
soft=$(prlimit --pid "$cdpd_pid" --nofile --output SOFT --noheadings)
prlimit --pid "$cdpd_pid" --nofile="$lowest:$hard" || abort "prlimit"
kill -HUP "$cdpd_pid"
wait_line "cdpd: warning: cannot read the kernel afresh (netlink socket: Too many open files); the last state stays" 2 &&
  ok "a re-read that cannot open its socket is a warning" || bad "at the limit: $(tail -3 "$tmp/cdpd.err")"
t=$(now)
flap p4
wait_frame p4 "$t" 3 && ok "the last state stays and sends" || bad "nothing sent at the descriptor limit"
prlimit --pid "$cdpd_pid" --nofile="$soft:$hard"
wait_line "cdpd: read the kernel afresh after" 8 && ok "tried again once a descriptor is free" ||
  bad "no re-read after the limit: $(tail -3 "$tmp/cdpd.err")"

kill -0 "$cdpd_pid" 2>/dev/null && ok "cdpd still runs" || bad "cdpd ended: $(tail -3 "$tmp/cdpd.err")"
grep -qiE "error|failed" "$tmp/cdpd.err" && bad "errors from cdpd: $(grep -iE "error|failed" "$tmp/cdpd.err")"

# ---- a start in the churn: cdpd starts, however often its first read is interrupted, and sends
kill -TERM "$cdpd_pid" && wait "$cdpd_pid"
(for ((i = 0; i < 150; i++)); do
  ip -n "$tx" link add ctchurn type veth peer name pctchurn 2>/dev/null
  ip -n "$tx" link del ctchurn 2>/dev/null
done) &
churn=$!
sleep 0.2
ip netns exec "$tx" "$cdpd" --interfaces 'ux*' --control "$tmp/control2" --no-neighbors 2>"$tmp/cdpd2.err" &
cdpd_pid=$!
netns_track "$cdpd_pid"
wait "$churn"
kill -0 "$cdpd_pid" 2>/dev/null && ok "started in the churn: cdpd runs" || abort "cdpd ended in the churn: $(tail -3 "$tmp/cdpd2.err")"
grep -q "cdpd: warning: cannot read the kernel (" "$tmp/cdpd2.err" &&
  echo "note: the first read was interrupted and tried again: $(grep "read the kernel after" "$tmp/cdpd2.err")"
wait_line_in "cdpd: uxe4: sending" "$tmp/cdpd2.err" 70 && ok "its start lines come" || bad "no start lines: $(tail -3 "$tmp/cdpd2.err")"
t=$(now)
flap p4
wait_frame p4 "$t" 3 && ok "and it sends after the churn" || bad "nothing sent after a start in the churn"
grep -qiE "error|failed" "$tmp/cdpd2.err" && bad "errors from cdpd: $(grep -iE "error|failed" "$tmp/cdpd2.err")"
finish
