#!/usr/bin/env bash
# cdpd on 1000 (or COUNT) veth ports t0.. in one network namespace, their peers r0.. in another:
# time from start until every port has sent its first frame (the kernel's receive stamp on the
# peer), CPU seconds and peak memory, in file mode (a state file naming the ports Ethernet1..)
# and in kernel mode (no state file), on the same links. Every figure with a target is a check:
# "ok" or "FAIL" lines, and exit 1 on any failure. Not part of CI: the set-up takes a while
# (8000 pairs: about two minutes).
# Usage: scripts/measure-1000.sh BINDIR [COUNT]
# Environment: RUNS=n runs of each mode, taken in turn (default 1); MODES="file kernel" (default
# file); TARGET=seconds every first frame must beat (default 1); MAX_RATIO: with both modes, the
# most kernel mode's median may take against file mode's (default 1.3); WRAP="cmd args" puts a
# wrapper (perf record, strace -f) before cdpd, inside the namespace; NETNS_PREFIX names the
# namespaces (default "cdp").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/netns.sh"

[ $# -ge 1 ] || { echo "usage: $0 BINDIR [COUNT]" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd
count=${2:-1000}
[ -x "$cdpd" ] || { echo "no cdpd in $1" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

netns_init cdp-measure
tx=$(netns_name mtx)
rx=$(netns_name mrx)
echo "machine limits before:"
sysctl -a -r 'gc_thresh[23]|netdev_max_backlog|max_user_instances' 2>/dev/null | sed 's/^/  /'
netns_backlog "$count"
setup_start=$(date +%s%N)
netns_add "$tx"
netns_add "$rx"
netns_pairs "$tx" "$rx" "$count"
netns_wait_up "$tx" "$count"
netns_wait_up "$rx" "$count"
ip -n "$tx" addr add 10.8.0.1/24 dev t0  # kernel mode's management address
echo "$count veth pairs up in $((($(date +%s%N) - setup_start) / 1000000)) ms"

python3 - "$count" "$netns_tmp/state.json" <<'EOF'
import json, sys
n = int(sys.argv[1])
names = [f"Ethernet{i + 1}" for i in range(n)]
mac = lambda i: f"02:00:{i >> 16 & 255:02x}:{i >> 8 & 255:02x}:{i & 255:02x}:01"
state = {
    "bridging/config": {"bridgeMacAddr": "00:1c:73:0a:0b:0c"},
    "sys/net/status": {"hostname": "sw1", "domainName": ""},
    "hardware/entmib": {"fixedSystem": {"softwareRev": "1.0-7"}},
    "ip/status": {"ipIntfStatus": {"Management1": "10.0.0.1"}},
    "interface/status/all": {"intfStatus": {nm: {"deviceName": f"t{i}"} for i, nm in enumerate(names)}},
    "interface/status/eth/phy/all": {"intfStatus": {
        nm: {"addr": mac(i), "linkStatus": 2, "forwardingModel": 4} for i, nm in enumerate(names)}},
    "l2discovery/cdp/config": {"intfNames": {nm: True for nm in names}},
}
json.dump(state, open(sys.argv[2], "w"), indent=1)
EOF

PYTHONPATH=$here/lib python3 - "$count" "$cdpd" "$netns_tmp" "$tx" "$rx" "${RUNS:-1}" "${MODES:-file}" \
  "${TARGET:-1}" "${MAX_RATIO:-1.3}" "${WRAP:-}" <<'EOF'
import shlex, sys, time
from cdpmeasure import Capture, Checks, Namespaces, Start, median

n, cdpd, tmp, tx, rx, runs = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])
modes, target, max_ratio, wrap = sys.argv[7].split(), float(sys.argv[8]), float(sys.argv[9]), shlex.split(sys.argv[10])
ns = Namespaces()
ns.enter(rx)
capture = Capture()
ns.leave()
check = Checks()
commands = {
    "file": [cdpd, "--state", f"{tmp}/state.json", "--trace", "Cdp/0-1"],
    "kernel": [cdpd, "--interfaces", "t*"],
}
port_ids = {"file": {f"r{i}": f"Ethernet{i + 1}" for i in range(n)}, "kernel": {f"r{i}": f"t{i}" for i in range(n)}}
results = {m: [] for m in modes}
for run in range(1, runs + 1):
    for mode in modes:
        label = f"{mode} mode" + (f", run {run} of {runs}" if runs > 1 else "")
        start = Start(tx, wrap + commands[mode] + ["--control", f"{tmp}/control"], capture, port_ids[mode],
                      f"{tmp}/cdpd-{mode}.err", deadline=max(30.0, 3 * target))
        start.report(check, target, label)
        alive = start.proc.poll() is None
        took, usage, status = start.stop()
        check(f"{label}: cdpd ran until stopped", alive, f"ended by itself with status {status}")
        check(f"{label}: cdpd stops on SIGTERM", not alive or status in (0, -15), f"status {status}")
        if usage:
            print(f"{label}: whole run CPU user {usage.ru_utime:.2f} s + sys {usage.ru_stime:.2f} s, "
                  f"peak RSS {usage.ru_maxrss / 1024:.1f} MiB; SIGTERM to exit {took:.2f} s")
        errs = open(f"{tmp}/cdpd-{mode}.err").read().splitlines()
        bad = [l for l in errs if "error" in l.lower() or "failed" in l.lower()]
        check(f"{label}: no error from cdpd", not bad, "; ".join(bad[:5]))
        if start.last() is not None:
            results[mode].append((start.last(), start.at_all[1], start.at_all[2]))
        time.sleep(0.5)  # the packet sockets of the last run close

print(f"\n{n} ports, {runs} run(s) each: median of the last first frame after start, CPU at that point, peak RSS")
for mode in modes:
    r = results[mode]
    if r:
        print(f"  {mode:6s} {median([x[0] for x in r]):.3f} s   CPU {median([x[1] for x in r]):.2f} s   "
              f"RSS {median([x[2] for x in r]):.1f} MiB   (runs: {', '.join(f'{x[0]:.3f}' for x in r)})")
if "file" in modes and "kernel" in modes and results["file"] and results["kernel"]:
    ratio = median([x[0] for x in results["kernel"]]) / median([x[0] for x in results["file"]])
    check(f"kernel mode within {max_ratio:g}x of file mode", ratio <= max_ratio, f"{ratio:.2f}x")
sys.exit(check.status())
EOF
