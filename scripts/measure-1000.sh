#!/usr/bin/env bash
# cdpd in real mode on 1000 veth interfaces: time from start until every interface has sent
# its first frame, CPU seconds and peak memory. Not part of CI: the setup takes a while.
# Usage: scripts/measure-1000.sh BINDIR [COUNT]
# Environment: RUNS=n repeats the run n times on the same links (the setup is the slow part);
# TARGET=seconds is what every first frame must beat for a zero exit (default 1);
# WRAP="cmd args" puts a wrapper (perf record, strace -f) before cdpd, inside the namespace.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BINDIR [COUNT]" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd
count=${2:-1000}
runs=${RUNS:-1}
[ -x "$cdpd" ] || { echo "no cdpd in $1" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

tx=cdpm-tx-$$
rx=cdpm-rx-$$
tmp=$(mktemp -d /tmp/cdp-measure.XXXXXX)
made=()
backlog_was=
cleanup() {
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [ -z "$backlog_was" ] || sysctl -qw net.core.netdev_max_backlog="$backlog_was"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "machine limits before:"
sysctl -a -r 'gc_thresh[23]|netdev_max_backlog|max_user_instances' 2>/dev/null | sed 's/^/  /'
# The one limit in the way is global: every first frame crosses the per-CPU backlog at once.
backlog=$(sysctl -n net.core.netdev_max_backlog)
if [ "$backlog" -lt $((2 * count)) ]; then
  backlog_was=$backlog
  sysctl -qw net.core.netdev_max_backlog=$((2 * count))
  echo "  net.core.netdev_max_backlog raised to $((2 * count)) for the run"
fi

setup_start=$(date +%s%N)
for ns in "$tx" "$rx"; do
  ip netns add "$ns"
  made+=("$ns")
  # No IPv6: 2000 links would otherwise each solicit routers and join groups.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1
done
for ((i = 0; i < count; i++)); do
  printf 'link add t%d address 02:00:%02x:%02x:%02x:01 type veth peer name r%d netns %s\n' \
    "$i" $((i >> 16 & 255)) $((i >> 8 & 255)) $((i & 255)) "$i" "$rx"
done >"$tmp/add.batch"
for ((i = 0; i < count; i++)); do echo "link set t$i up"; done >"$tmp/up-tx.batch"
for ((i = 0; i < count; i++)); do echo "link set r$i up"; done >"$tmp/up-rx.batch"
ip -n "$tx" -batch "$tmp/add.batch"
ip -n "$tx" -batch "$tmp/up-tx.batch"
ip -n "$rx" -batch "$tmp/up-rx.batch"
# Sending starts once the kernel has activated every link on carrier (operstate UP).
for ns in "$tx" "$rx"; do
  for ((n = 0; n < 300; n++)); do
    [ "$(ip -n "$ns" -o link show up | grep -c "state UP")" -ge "$count" ] && break
    sleep 0.1
  done
done
echo "$count veth pairs up in $((($(date +%s%N) - setup_start) / 1000000)) ms"

python3 - "$count" "$tmp/state.json" <<'EOF'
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

# One capture socket on every link of the far namespace; it starts cdpd itself, so that the
# clock starts with the process. cdpd gets the common soft open-file limit of 1024: the packet
# access raises it to the hard limit.
status=0
for ((run = 1; run <= runs; run++)); do
[ "$runs" -eq 1 ] || echo "--- run $run of $runs"
ip netns exec "$rx" python3 - "$count" "$tx" "$cdpd" "$tmp/state.json" "$tmp/cdpd.err" "${WRAP:-}" "${TARGET:-1}" <<'EOF' || status=1
import os, resource, select, shlex, signal, socket, struct, subprocess, sys, time

n, tx, cdpd, state, errpath = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
wrap, target = shlex.split(sys.argv[6]), float(sys.argv[7])
SETTLE = 2.0     # seconds watched after the last first frame: no frame may repeat so soon
DEADLINE = 30.0
CDP_DST = bytes.fromhex("01000ccccccc")

s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
s.setsockopt(socket.SOL_SOCKET, 33, 64 << 20)  # SO_RCVBUFFORCE: a 1000-frame burst must fit
s.setblocking(False)
# Arrival times come from the kernel, so that a capture that falls behind does not count.
SO_TIMESTAMPNS = 35
s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)

def port_id(frame):
    off, end = 26, 14 + struct.unpack(">H", frame[12:14])[0]
    while off + 4 <= end:
        t, ln = struct.unpack(">HH", frame[off:off + 4])
        if ln < 4:
            break
        if t == 3:
            return frame[off + 4:off + ln].decode(errors="replace")
        off += ln
    return None

def cpu_and_rss(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    cpu = (int(f[11]) + int(f[12])) / tick
    hwm = next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmHWM"))
    return cpu, int(hwm)

def low_nofile():
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))

t0 = time.monotonic()
t0_wall = time.time()
proc = subprocess.Popen(["ip", "netns", "exec", tx] + wrap + [cdpd, "--state", state, "--control", state + ".control", "--trace", "Cdp/0-1"],
                        stdout=subprocess.DEVNULL, stderr=open(errpath, "w"), preexec_fn=low_nofile)
first, frames, wrong_port = {}, 0, 0
at_all = None
while True:
    now = time.monotonic()
    if at_all is None and now - t0 > DEADLINE:
        break
    if at_all is not None and now - t0 > at_all[0] + SETTLE:
        break
    if proc.poll() is not None:
        break
    r, _, _ = select.select([s], [], [], 0.05)
    while r:
        try:
            data, anc, _, addr = s.recvmsg(4096, socket.CMSG_SPACE(16))
        except BlockingIOError:
            break
        if data[:6] != CDP_DST or addr[2] == socket.PACKET_OUTGOING:
            continue
        frames += 1
        dev = addr[0]
        if dev not in first:
            stamp = next((struct.unpack("qq", d[:16]) for lv, ty, d in anc
                          if lv == socket.SOL_SOCKET and ty == SO_TIMESTAMPNS), None)
            first[dev] = stamp[0] + stamp[1] * 1e-9 - t0_wall if stamp else time.monotonic() - t0
            if port_id(data) != f"Ethernet{int(dev[1:]) + 1}":
                wrong_port += 1
            if len(first) == n and at_all is None:
                at_all = (first[dev],) + cpu_and_rss(proc.pid) + (time.monotonic() - t0 - first[dev],)

stats = s.getsockopt(263, 6, 8)  # SOL_PACKET, PACKET_STATISTICS: packets, drops
alive = proc.poll() is None
stop_start = time.monotonic()
if alive:
    proc.send_signal(signal.SIGTERM)
_, status, usage = os.wait4(proc.pid, 0)
stop_time = time.monotonic() - stop_start

print(f"interfaces with a first frame: {len(first)} of {n}")
if first:
    ts = sorted(first.values())
    print(f"first frame after start: earliest {ts[0]:.3f} s, median {ts[len(ts) // 2]:.3f} s, "
          f"last {ts[-1]:.3f} s (target: all within {target:g} s)")
print(f"frames seen: {frames} (expected {len(first)}: the next ones are 30 s away); "
      f"wrong Port-ID: {wrong_port}; capture drops: {struct.unpack('II', stats)[1]}")
if at_all:
    print(f"at the last first frame: cdpd CPU {at_all[1]:.2f} s (user+sys), peak RSS {at_all[2] / 1024:.1f} MiB; "
          f"the capture read it {at_all[3] * 1000:.0f} ms later")
print(f"whole run ({time.monotonic() - t0:.1f} s): CPU user {usage.ru_utime:.2f} s + sys {usage.ru_stime:.2f} s, "
      f"peak RSS {usage.ru_maxrss / 1024:.1f} MiB")
print(f"stop: {'SIGTERM to exit' if alive else 'cdpd had ended by itself, status ' + str(status)} "
      f"{stop_time:.2f} s")
errs = open(errpath).read().splitlines()
print(f"cdpd stderr: {len(errs)} lines" + ("".join("\n  " + l for l in errs[:10])))
sys.exit(0 if len(first) == n and at_all[0] <= target and wrong_port == 0 else 1)
EOF
done
exit $status
