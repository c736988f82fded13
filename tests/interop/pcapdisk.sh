#!/usr/bin/env bash
# The pcap file on a full disk, from the outside: cdpd writes its pcap file into a small tmpfs
# of a mount namespace of its own; a filler takes all the room while bursts of frames are due,
# then goes again. cdpd must run on, say the loss once and the end of it once, leave a file that
# capinfos and tshark read whole, holding the frames sent after room came back, and count as
# sent exactly what is in the file.
# Usage: tests/interop/pcapdisk.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/netns.sh"
. "$here/../../scripts/lib/check.sh"

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd

[ "$(id -u)" -eq 0 ] || skip "needs root to make a mount namespace"
netns_init cdp-pcapdisk || abort "no scratch directory"
tmp=$netns_tmp
for tool in unshare nsenter capinfos tshark python3; do
  command -v "$tool" >/dev/null || abort "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$cdpd" ] || abort "no cdpd in $1 (build it first)"

ports=100   # frames of one burst: one per port
disk=$tmp/disk
pcap=$disk/cdp.pcap
mkdir "$disk" || abort "mount point"
# The namespace lives as long as this holder; the tmpfs is seen inside it alone.
unshare -m --propagation private sh -c "mount -t tmpfs -o size=64k cdp-pcapdisk '$disk' && exec sleep 600" &
holder=$!
netns_track "$holder"
inside() { nsenter -t "$holder" -m -- "$@"; }
within 5 inside mountpoint -q "$disk" || skip "no private mount namespace with a tmpfs here"

# state HOST LINK: every port's link LINK, the host name HOST; replaced whole, so that a reload
# never reads half a file. Each change of link between up and unknown sends a frame on every
# port at once.
state() {
  python3 - "$ports" "$1" "$2" "$tmp/state.json" <<'EOF'
import json, os, sys
n, host, link, path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
phy = {f"Ethernet{i}": {"addr": f"00:1c:73:00:{i // 256:02x}:{i % 256:02x}", "linkStatus": link,
                        "forwardingModel": "bridged"} for i in range(1, n + 1)}
with open(path + ".new", "w") as f:
    json.dump({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
               "sys/net/status": {"hostname": host, "domainName": ""},
               "hardware/entmib": {"fixedSystem": {"softwareRev": "4.2.1"}},
               "interface/status/eth/phy/all": {"intfStatus": phy},
               "l2discovery/cdp/config": {"intfNames": {k: True for k in phy}}}, f)
os.replace(path + ".new", path)
EOF
}
said() { grep -cF -- "$1" "$tmp/cdpd.err"; }
# said_at_least COUNT TEXT
said_at_least() { [ "$(said "$2")" -ge "$1" ]; }
reloads=0
# burst HOST LINK: the state changed and reloaded; true once cdpd says it took it.
burst() {
  state "$1" "$2" || return 1
  reloads=$((reloads + 1))
  kill -HUP "$cdpd_pid" && within 5 said_at_least "$reloads" ": reloaded, "
}
# status FIELD [ERRNO]: the sum of FIELD (of its count for ERRNO) over the interfaces of cdpd's
# status report.
status() {
  "$cdpd" status --json --control "$tmp/control" | python3 -c "
import json, sys
rows = json.load(sys.stdin)['interfaces']
print(sum(r[sys.argv[1]] if len(sys.argv) < 3 else r[sys.argv[1]].get(sys.argv[2], 0) for r in rows))" "$@"
}
# records FILE: the frames capinfos counts in FILE, seen from inside.
records() { inside capinfos -c -M "$1" 2>/dev/null | awk -F': *' '/Number of packets/ {print $2}'; }
has_records() { [ "$(records "$pcap")" == "$1" ]; }

state before up || abort "state file"
nsenter -t "$holder" -m -- "$cdpd" --state "$tmp/state.json" --pcap "$pcap" --control "$tmp/control" --no-neighbors 2>"$tmp/cdpd.err" &
cdpd_pid=$!
netns_track "$cdpd_pid"
within 5 has_records "$ports" || abort "the first frames are not in the file: $(cat "$tmp/cdpd.err")"

# ---- the disk fills: a burst meets it, then another
inside dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
[ "$(inside df --output=avail "$disk" | tail -1 | tr -d ' ')" -eq 0 ] || abort "the filler left room: $(inside df "$disk")"
burst full1 unknown || abort "no reload: $(tail -3 "$tmp/cdpd.err")"
full="cdpd: $pcap: cannot write: No space left on device"
within 3 said_at_least 1 "$full" && ok "the full disk is said" || bad "not said: $(tail -3 "$tmp/cdpd.err")"
burst full2 up || abort "no second reload: $(tail -3 "$tmp/cdpd.err")"
sleep 0.5
kill -0 "$cdpd_pid" 2>/dev/null && ok "cdpd runs on with the disk full" || abort "cdpd ended: $(tail -3 "$tmp/cdpd.err")"
[ "$(said "$full")" -eq 1 ] && ok "said once for two bursts" || bad "said $(said "$full") times"

# ---- room comes back: the next burst is written, and that is said with what was lost
inside rm "$disk/filler"
burst after unknown || abort "no third reload: $(tail -3 "$tmp/cdpd.err")"
again="cdpd: $pcap: writing again after losing "
within 3 said_at_least 1 "$again" && ok "writing again is said" || bad "not said: $(tail -3 "$tmp/cdpd.err")"
sleep 0.5  # the rest of the burst
lost=$(grep -F -- "$again" "$tmp/cdpd.err" | head -1 | sed -E 's/.* losing ([0-9]+) frames?$/\1/')
sent=$(status framesSent)
failures=$(status sendFailures)
enospc=$(status sendFailuresByErrno ENOSPC)
[ "$(said "$again")" -eq 1 ] && [ "$(said "$full")" -eq 1 ] && ok "said once, and the loss no more" ||
  bad "writing again said $(said "$again") times, the loss $(said "$full") times"
kill -TERM "$cdpd_pid"
wait "$cdpd_pid"
rc=$?
[ "$rc" -eq 0 ] && ok "cdpd stops cleanly" || bad "exit status $rc: $(tail -3 "$tmp/cdpd.err")"

# ---- the file: whole records only, every reader takes all of it
inside cp "$pcap" "$tmp/cdp.pcap" || abort "the file cannot be copied out"
if capinfos -c "$tmp/cdp.pcap" >"$tmp/capinfos.out" 2>&1; then ok "capinfos reads the file"; else bad "capinfos: $(cat "$tmp/capinfos.out")"; fi
in_file=$(records "$tmp/cdp.pcap")
tshark -r "$tmp/cdp.pcap" -T fields -e cdp.system_name >"$tmp/names.txt" 2>"$tmp/tshark.err"
rc=$?
[ "$rc" -eq 0 ] && ! grep -qv "Running as user" "$tmp/tshark.err" && ok "tshark reads the file without a complaint" ||
  bad "tshark (status $rc): $(cat "$tmp/tshark.err")"
[ "$(wc -l <"$tmp/names.txt")" == "$in_file" ] && ok "tshark and capinfos count the same $in_file frames" ||
  bad "tshark decodes $(wc -l <"$tmp/names.txt") frames, capinfos counts $in_file"
# Walked by its record headers, the file ends where its last record does.
walk=$(python3 - "$tmp/cdp.pcap" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, count = 24, 0
if data[:4] != b"\xd4\xc3\xb2\xa1":
    at = len(data) + 1  # not the file header cdpd writes
while at + 16 <= len(data):
    caplen, length = struct.unpack_from("<II", data, at + 8)
    if caplen != length or caplen < 14 or caplen > 65535:
        break
    at += 16 + caplen
    count += 1
print(count, "whole" if at == len(data) else f"stray {len(data) - at} bytes at {at}")
EOF
)
[ "$walk" == "$in_file whole" ] && ok "only whole records, none cut" || bad "the records: $walk, want $in_file whole"
after=$(grep -c "^after$" "$tmp/names.txt")
[ "$after" -eq "$ports" ] && ok "every frame of the burst after room came back is there" || bad "$after of $ports after room came back"

# ---- what cdpd counts agrees with the file
echo "sent $sent, lost $lost (said) / $failures (status), $in_file in the file"
[ "$sent" == "$in_file" ] && ok "counted as sent: what is in the file" || bad "$sent counted as sent, $in_file in the file"
[ "$failures" == "$lost" ] && [ "$enospc" == "$lost" ] && [ "$lost" -gt 0 ] &&
  ok "counted as failed, for want of room: what was said lost" || bad "$failures failed ($enospc ENOSPC), $lost said lost"
[ "$((sent + lost))" -eq $((4 * ports)) ] && ok "every frame of the four bursts is either" ||
  bad "$sent + $lost of $((4 * ports)) frames"
finish
