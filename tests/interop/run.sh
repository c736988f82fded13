#!/usr/bin/env bash
# Interop: cdpd sends in one network namespace over veth pairs; tshark decodes on the far ends
# in another. Frames sent toward cdpd must never reach its sockets.
# Usage: tests/interop/run.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/netns.sh"
. "$here/../../scripts/lib/check.sh"
# check WHAT WANT GOT: here every check compares two texts.
check() {
  if [ "$2" == "$3" ]; then ok "$1"; else bad "$1: want '$2', got '$3'"; fi
}

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
bindir=$1
cdpd=$bindir/cdpd

# ---- where namespaces cannot be made, skip; every other shortfall is a failure
tx=$(netns_name itx)
rx=$(netns_name irx)
cdpd_pid=
tshark_pid=
netns_begin cdp-interop "$tx" "$rx"
tmp=$netns_tmp
# TERM first: tshark stops its dumpcap child on it.
netns_on_exit 'netns_stop $cdpd_pid $tshark_pid'

for tool in tshark python3; do
  command -v "$tool" >/dev/null || abort "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$cdpd" ] || abort "no cdpd in $bindir (build it first)"

# ---- what cdpd is told, and so what the frames must say
bridge_mac=00:1c:73:0a:0b:0c
host=sw1
domain=lab.example
software_rev=4.2.1F-12345
software=${software_rev%%-*}  # the revision up to its first '-'
mgmt_ip=10.0.0.1
platform=Norvik               # the agent's fixed platform text
inject_src=02:00:00:00:99:99
intfs=(Ethernet1 Ethernet2 Ethernet3)
macs=(02:00:00:00:01:01 02:00:00:00:01:02 02:00:00:00:01:03)
cdp_on=(true true false)      # Ethernet3 has a device but no CDP

for i in "${!intfs[@]}"; do
  netns_pair "$tx" "tx$i" "${macs[$i]}" "$rx" "rx$i" || abort "veth pair tx$i - rx$i"
done
netns_wait_up "$tx" "${#intfs[@]}" 10 && netns_wait_up "$rx" "${#intfs[@]}" 10 ||
  abort "links not up within 10 s: $(ip -n "$tx" -o link show)"

{
  echo '{'
  echo "  \"bridging/config\": {\"bridgeMacAddr\": \"$bridge_mac\"},"
  echo "  \"sys/net/status\": {\"hostname\": \"$host\", \"domainName\": \"$domain\"},"
  echo "  \"hardware/entmib\": {\"fixedSystem\": {\"softwareRev\": \"$software_rev\"}},"
  echo "  \"ip/status\": {\"ipIntfStatus\": {\"Management1\": \"$mgmt_ip\"}},"
  sep=""
  echo -n '  "interface/status/all": {"intfStatus": {'
  for i in "${!intfs[@]}"; do echo -n "$sep\"${intfs[$i]}\": {\"deviceName\": \"tx$i\"}"; sep=", "; done
  echo '}},'
  sep=""
  echo -n '  "interface/status/eth/phy/all": {"intfStatus": {'
  for i in "${!intfs[@]}"; do
    echo -n "$sep\"${intfs[$i]}\": {\"addr\": \"${macs[$i]}\", \"linkStatus\": 2, \"forwardingModel\": 4}"
    sep=", "
  done
  echo '}},'
  sep=""
  echo -n '  "l2discovery/cdp/config": {"intfNames": {'
  for i in "${!intfs[@]}"; do
    [ "${cdp_on[$i]}" = true ] && { echo -n "$sep\"${intfs[$i]}\": true"; sep=", "; }
  done
  echo '}}'
  echo '}'
} >"$tmp/state.json"

rx_packets() { ip netns exec "$tx" cat "/sys/class/net/tx$1/statistics/rx_packets"; }

# "0x0001,0x0014" -> "1,20": tshark versions print TLV types either way.
decimal_list() {
  local out="" sep="" t
  IFS=, read -r -a types <<<"$1"
  for t in "${types[@]}"; do out+="$sep$((t))"; sep=","; done
  echo "$out"
}


# ---- capture and decode on the far ends, without the frames injected toward cdpd
probe_src=02:00:00:00:99:98
cap_args=()
for i in "${!intfs[@]}"; do cap_args+=(-i "rx$i"); done
# The capture filter comes first: dumpcap gives a later -f to the last interface only.
ip netns exec "$rx" tshark -l -n -f "not ether src $inject_src" "${cap_args[@]}" \
  -T fields -E separator=/t -E occurrence=a -E aggregator=, \
  -e frame.interface_name -e eth.src -e eth.dst -e cdp.version -e cdp.ttl -e cdp.checksum.status \
  -e cdp.tlv.type -e cdp.deviceid -e cdp.portid -e cdp.software_version -e cdp.platform \
  -e cdp.system_name -e cdp.nrgyz.ip_address -e frame.protocols >"$tmp/frames.tsv" 2>"$tmp/tshark.err" &
tshark_pid=$!
# "Capturing on" comes before every interface is open: wait for a probe through each.
captures_all() {
  local i
  for i in "${!intfs[@]}"; do
    awk -F'\t' -v d="rx$i" -v s="$probe_src" '$1 == d && $2 == s { found = 1 } END { exit !found }' \
      "$tmp/frames.tsv" || return 1
  done
}
for ((n = 0; n < 50; n++)); do
  kill -0 "$tshark_pid" 2>/dev/null || abort "tshark ended: $(tail -3 "$tmp/tshark.err")"
  devs=()
  for i in "${!intfs[@]}"; do devs+=("tx$i"); done
  ip netns exec "$tx" python3 "$here/inject.py" --probe "$probe_src" "${devs[@]}" || abort "sending probes"
  sleep 0.2
  captures_all && break
done
captures_all || abort "tshark does not capture on every link: $(tail -3 "$tmp/tshark.err")"

before=()
for i in "${!intfs[@]}"; do before[$i]=$(rx_packets "$i"); done

# ---- cdpd for about 3 s: the first frame goes out at start, the next only after 30 s
ip netns exec "$tx" "$cdpd" --state "$tmp/state.json" --control "$tmp/control" --trace Cdp/0-1 >"$tmp/cdpd.out" 2>"$tmp/cdpd.err" &
cdpd_pid=$!
sleep 1
peers=()
for i in "${!intfs[@]}"; do peers+=("rx$i=${macs[$i]}"); done
injected=$(ip netns exec "$rx" python3 "$here/inject.py" "$inject_src" "${peers[@]}") ||
  bad "injecting frames toward cdpd"
sleep 2
if kill -0 "$cdpd_pid" 2>/dev/null; then
  ok "cdpd runs"
  # Its own count: every sending port sent without failing, and the injected frames reached none.
  if "$cdpd" status --json --control "$tmp/control" >"$tmp/status.json" 2>"$tmp/status.err" &&
    python3 - "$tmp/status.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))
sending = [i for i in r["interfaces"] if i["sending"]]
ok = sending and all(i["framesSent"] >= 1 and i["sendFailures"] == 0 for i in sending)
sys.exit(0 if ok and all(i["framesReceived"] == 0 for i in r["interfaces"]) else 1)
EOF
  then
    ok "cdpd status: frames sent counted, none received"
  else
    bad "cdpd status: $(head -c 600 "$tmp/status.err" "$tmp/status.json")"
  fi
  kill -TERM "$cdpd_pid"
  if netns_ended_within "$cdpd_pid" 50; then
    wait "$cdpd_pid"
    status=$?
    # Ending on the signal itself counts as a clean stop too.
    if [ "$status" -eq 0 ] || [ "$status" -eq 143 ]; then ok "cdpd stops on SIGTERM"; else bad "cdpd exit status $status on SIGTERM"; fi
  else
    bad "cdpd did not stop within 5 s of SIGTERM"
  fi
else
  wait "$cdpd_pid"
  bad "cdpd ended early with status $?: $(tail -5 "$tmp/cdpd.err")"
fi
cdpd_pid=
sleep 0.3
kill -TERM "$tshark_pid"
netns_ended_within "$tshark_pid" 50 || kill -KILL "$tshark_pid"
wait "$tshark_pid" 2>/dev/null
tshark_pid=

# ---- nothing sent toward cdpd reached its sockets
per_intf=$(( ${injected:-0} / ${#intfs[@]} ))
for i in "${!intfs[@]}"; do
  arrived=$(( $(rx_packets "$i") - before[i] ))
  if [ "$arrived" -ge "$per_intf" ] && [ "$per_intf" -gt 0 ]; then ok "tx$i received the $per_intf injected frames"
  else bad "tx$i received $arrived frames, $per_intf were injected"; fi
done
check "no frame accepted by cdpd's sockets" 0 "$(grep -c "Received a packet" "$tmp/cdpd.err")"
check "no failed consistency check" 0 "$(grep -c "check failed" "$tmp/cdpd.err")"

# ---- every frame, decoded
awk -F'\t' -v s="$probe_src" '$2 != s' "$tmp/frames.tsv" >"$tmp/sent.tsv"
check "nothing but CDP left cdpd" 0 "$(awk -F'\t' '$14 !~ /:cdp$/' "$tmp/sent.tsv" | wc -l)"

fields=(interface eth.src eth.dst version ttl checksum.status tlv.types deviceid portid software_version
        platform system_name management_ip)
for i in "${!intfs[@]}"; do
  mapfile -t lines < <(awk -F'\t' -v d="rx$i" '$1 == d' "$tmp/sent.tsv")
  if [ "${cdp_on[$i]}" != true ]; then
    check "${intfs[$i]} (CDP off): frames on rx$i" 0 "${#lines[@]}"
    continue
  fi
  check "${intfs[$i]}: frames in the first 3 s on rx$i" 1 "${#lines[@]}"
  [ "${#lines[@]}" -ge 1 ] || continue
  IFS=$'\t' read -r -a got <<<"${lines[0]}"
  got[6]=$(decimal_list "${got[6]:-}")
  want=("rx$i" "${macs[$i]}" 01:00:0c:cc:cc:cc 2 90 1 1,3,5,6,20,22 "$bridge_mac" "${intfs[$i]}" "$software"
        "$platform" "$host.$domain" "$mgmt_ip")
  for f in "${!fields[@]}"; do
    [ "$f" -eq 0 ] && continue
    check "${intfs[$i]}: ${fields[$f]}" "${want[$f]}" "${got[$f]:-}"
  done
done
if [ "$failed" -gt 0 ]; then
  echo "--- cdpd stderr (last 20 lines)"
  tail -20 "$tmp/cdpd.err"
fi
finish
