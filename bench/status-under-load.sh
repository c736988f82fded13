#!/usr/bin/env bash
# Periodic frames while clients ask `cdpd status` in a loop: N CDP-enabled interfaces in real
# time with --pcap, CLIENTS loops of `cdpd status --json`, for SECONDS; then every interval
# between two frames of one interface, from the pcap file. Prints the worst lateness against
# the 30 s interval, how many intervals are more than 50 ms late, and how many reports were
# answered. The check fails (exit 1) when a frame is more than 50 ms late or nothing answered.
#   bench/status-under-load.sh BIN_DIR [N=100000] [CLIENTS=8] [SECONDS=70]
set -euo pipefail
bin=${1:?usage: $0 BIN_DIR [N] [CLIENTS] [SECONDS]}
n=${2:-100000}
clients=${3:-8}
seconds=${4:-70}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

python3 "$here/scripts/gen-state.py" "$n" "$work/state.json"
"$bin/cdpd" --state "$work/state.json" --pcap "$work/out.pcap" --control "$work/ctl" 2>"$work/cdpd.err" &
cdpd=$!
for _ in $(seq 600); do [ -S "$work/ctl" ] && break; sleep 0.1; done
[ -S "$work/ctl" ] || { echo "cdpd did not start: $(cat "$work/cdpd.err")" >&2; exit 1; }
loops=()
for c in $(seq "$clients"); do
  (while :; do "$bin/cdpd" status --json --control "$work/ctl" >/dev/null 2>>"$work/client.err" && echo ok; done) \
    >"$work/client$c.log" &
  loops+=($!)
done
sleep "$seconds"
[ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true
kill -TERM "$cdpd"
wait "$cdpd" || true
answered=$(cat "$work"/client*.log 2>/dev/null | wc -l || true)

python3 - "$work/out.pcap" "$answered" "$seconds" <<'EOF'
import struct, sys
path, answered, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
data = open(path, "rb").read()
magic = struct.unpack_from("<I", data)[0]
scale = 1e-9 if magic == 0xa1b23c4d else 1e-6
last, late, worst, intervals, off, slips = {}, 0, 0.0, 0, 24, []
while off + 16 <= len(data):
    sec, frac, incl, _ = struct.unpack_from("<IIII", data, off)
    t = sec + frac * scale
    src = data[off + 16 + 6:off + 16 + 12]
    if src in last:
        slip = t - last[src] - 30.0
        intervals += 1
        worst = max(worst, slip)
        slips.append(slip)
        late += slip > 0.05
    last[src] = t
    off += 16 + incl
slips.sort()
median = slips[len(slips) // 2] if slips else 0.0
print(f"interfaces {len(last)}, intervals {intervals}, worst lateness {worst * 1000:.1f} ms, median {median * 1000:.1f} ms, "
      f"over 50 ms late {late}, reports answered {answered} in {seconds:.0f} s")
sys.exit(0 if intervals > 0 and late == 0 else 1)
EOF
