#!/usr/bin/env bash
# cdpd in kernel mode (no state file) on COUNT veth ports t0.. in one network namespace, their
# peers r0.. in another, where every frame is taken with the kernel's receive time stamp:
#  1. start: time from start until every port has sent its first frame, CPU and peak memory;
#  2. flap all: every port set down, then up, one acknowledged request each (8000 take a few
#     seconds to 40 s, as busy as the machine is): the delay from each port's link-up request
#     to its frame, and every port must send again;
#  3. flap one: t0 set down and up FLAPS times: the same delay, each time.
# The delay runs from the link-up request, which the kernel acknowledges (it sends its link
# notification in between; netlink gives the notification no time stamp of its own), to the
# kernel's receive stamp of the frame on the peer. Every figure with a target is a check: "ok"
# or "FAIL" lines, and exit 1 on any failure. Not part of CI (tests/interop/measure.sh shows
# the checks failing for a slow or silent sender).
#
# Usage: scripts/measure-kernel.sh [OPTIONS] BINDIR [COUNT] [FLAPS]   (COUNT 1000, FLAPS 100)
#   --control PATH         cdpd's control socket (default: in the run's scratch directory)
#   --start-target S       every first frame within S seconds of start (default 1)
#   --latency-target MS    median delay from link-up request to frame, flap all and flap one (default 10)
#   --window S             the longest any port may take to send after its link-up request (default 1)
# Environment: NETNS_PREFIX names the namespaces (default "cdp").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/netns.sh"

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^Environment/p' "$0" >&2; exit 2; }
control= start_target=1 latency_target=10 window=1
while [ $# -gt 0 ]; do
  case $1 in
    --control) control=$2; shift 2 ;;
    --start-target) start_target=$2; shift 2 ;;
    --latency-target) latency_target=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
cdpd=$(cd "$1" && pwd)/cdpd
count=${2:-1000}
flaps=${3:-100}
[ -x "$cdpd" ] || { echo "no cdpd in $1" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

netns_init cdp-kmeasure
control=${control:-$netns_tmp/control}
tx=$(netns_name ktx)
rx=$(netns_name krx)
netns_backlog "$count"
netns_add "$tx"
netns_add "$rx"
setup_start=$(date +%s%N)
netns_pairs "$tx" "$rx" "$count"
netns_wait_up "$tx" "$count"
netns_wait_up "$rx" "$count"
echo "$count veth pairs up in $((($(date +%s%N) - setup_start) / 1000000)) ms"
ip -n "$tx" addr add 10.8.0.1/24 dev t0  # a management address, so that no warning is due

PYTHONPATH=$here/lib python3 - "$count" "$flaps" "$cdpd" "$netns_tmp" "$tx" "$rx" "$control" \
  "$start_target" "$latency_target" "$window" <<'EOF'
import socket, sys, time
from cdpmeasure import Capture, Checks, Links, Namespaces, Start, median, percentile

n, flaps, cdpd, tmp, tx, rx, control = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:8]
start_target, latency_target, window = float(sys.argv[8]), float(sys.argv[9]) / 1000, float(sys.argv[10])
ns = Namespaces()
ns.enter(rx)
capture = Capture()
ns.enter(tx)
links = Links()
index = {f"t{i}": socket.if_nametoindex(f"t{i}") for i in range(n)}
ns.leave()
ports = {f"r{i}": f"t{i}" for i in range(n)}  # the far end -> the Port-ID: kernel mode names ports by device
check = Checks()
errpath = f"{tmp}/cdpd.err"

# ---- 1. start
start = Start(tx, [cdpd, "--interfaces", "t*", "--control", control], capture, ports, errpath,
              deadline=max(5.0, 3 * start_target))
start.report(check, start_target)


def after_links_up(devices, label):
    """Sets every device up, one acknowledged request after the other, then waits `window`
    beyond the last acknowledgement. The delay of each device's first frame after its own
    request (checked: the notification goes out between request and acknowledgement, so it
    can only be longer than the true one), and after its acknowledgement (shown: the kernel
    notifies before it finishes, so it can only be shorter)."""
    asked, acked, sent = {}, {}, {}
    def take(timeout):
        for dev, stamp, _ in capture.read(timeout):
            d = ports.get(dev)
            if d in asked and d not in sent and stamp >= asked[d]:
                sent[d] = stamp
    began = time.time()
    for k, d in enumerate(devices):
        asked[d], acked[d] = links.set_up(index[d], True)
        if k % 64 == 63:
            take(0)
    batch = time.time() - began
    end = time.time() + window
    while len(sent) < len(devices) and time.time() < end:
        take(0.02)
    return [sent[d] - asked[d] for d in sent], [sent[d] - acked[d] for d in sent], batch, len(sent)


def report(label, delays, from_ack, sent, wanted):
    if delays:
        print(f"{label}: link-up request to frame received: median {median(delays) * 1000:.2f} ms, "
              f"90th {percentile(delays, 0.9) * 1000:.2f} ms, max {max(delays) * 1000:.2f} ms")
        print(f"{label}: acknowledgement to frame received: median {median(from_ack) * 1000:.2f} ms, "
              f"min {min(from_ack) * 1000:.2f} ms (below 0: the frame came before the kernel had finished the request)")
    check(f"{label}: every port sent again within {window:g} s of its link-up request",
          sent == wanted and all(d <= window for d in delays),
          f"{sent} of {wanted} sent" + (f", the slowest after {max(delays):.3f} s" if delays else ""))
    check(f"{label}: median delay within {latency_target * 1000:g} ms", bool(delays) and median(delays) <= latency_target,
          f"median {median(delays) * 1000:.2f} ms" if delays else "no frame")


# ---- 2. every port down, then up
devices = [f"t{i}" for i in range(n)]
time.sleep(0.5)
began = time.time()
for d in devices:
    links.set_up(index[d], False)
print(f"flap all: {n} ports set down in {time.time() - began:.1f} s")
capture.read(0.5)
while capture.read(0.05):  # anything sent before the last went down
    pass
delays, from_ack, batch, sent = after_links_up(devices, "flap all")
print(f"flap all: {n} ports set up in {batch:.1f} s, one acknowledged request each")
report("flap all", delays, from_ack, sent, n)

# ---- 3. one port, many times
lat, lat_ack, answered = [], [], 0
for k in range(flaps):
    links.set_up(index["t0"], False)
    capture.read(0.03)
    d, a, _, got = after_links_up(["t0"], "flap one")
    lat += d
    lat_ack += a
    answered += got
report(f"flap one ({flaps} times)", lat, lat_ack, answered, flaps)

alive = start.proc.poll() is None
check("cdpd still runs", alive, f"ended with status {start.proc.returncode}")
took, usage, status = start.stop()
if usage:
    print(f"whole run: CPU user {usage.ru_utime:.2f} s + sys {usage.ru_stime:.2f} s, peak RSS {usage.ru_maxrss / 1024:.1f} MiB; "
          f"SIGTERM to exit {took:.2f} s")
check("cdpd stops on SIGTERM", not alive or status in (0, -15), f"status {status}")
check("every frame came with a kernel time stamp", capture.unstamped == 0, f"{capture.unstamped} without")
errs = [l for l in open(errpath).read().splitlines() if "error" in l.lower() or "failed" in l.lower()]
check("no error from cdpd", not errs, "; ".join(errs[:5]))
sys.exit(check.status())
EOF
