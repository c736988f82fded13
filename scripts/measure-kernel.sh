#!/usr/bin/env bash
# cdpd in kernel mode (no state file) on COUNT veth ports in a network namespace:
#  1. time from start until every port has sent its first frame, CPU and peak memory;
#  2. every port flapped at once (one batch down, one batch up): time until every port has
#     sent again, from the up batch and from each port's own link-up notification;
#  3. one port flapped FLAPS times: delay from the kernel's link-up notification to the frame.
# Frames are taken as they leave (PACKET_OUTGOING on the ports). Not part of CI.
# Usage: scripts/measure-kernel.sh BINDIR [COUNT] [FLAPS]
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 BINDIR [COUNT] [FLAPS]" >&2; exit 2; }
cdpd=$(cd "$1" && pwd)/cdpd
count=${2:-1000}
flaps=${3:-100}
[ -x "$cdpd" ] || { echo "no cdpd in $1" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

tx=cdpkm-tx-$$
rx=cdpkm-rx-$$
tmp=$(mktemp -d /tmp/cdp-kmeasure.XXXXXX)
made=()
backlog_was=
cleanup() {
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [ -z "$backlog_was" ] || sysctl -qw net.core.netdev_max_backlog="$backlog_was"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

backlog=$(sysctl -n net.core.netdev_max_backlog)
if [ "$backlog" -lt $((2 * count)) ]; then
  backlog_was=$backlog
  sysctl -qw net.core.netdev_max_backlog=$((2 * count))
fi
for ns in "$tx" "$rx"; do
  ip netns add "$ns"
  made+=("$ns")
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1
done
for ((i = 0; i < count; i++)); do
  printf 'link add t%d address 02:00:%02x:%02x:%02x:01 type veth peer name r%d netns %s\n' \
    "$i" $((i >> 16 & 255)) $((i >> 8 & 255)) $((i & 255)) "$i" "$rx"
done >"$tmp/add.batch"
for ((i = 0; i < count; i++)); do echo "link set t$i up"; done >"$tmp/up.batch"
for ((i = 0; i < count; i++)); do echo "link set t$i down"; done >"$tmp/down.batch"
for ((i = 0; i < count; i++)); do echo "link set r$i up"; done >"$tmp/up-rx.batch"
ip -n "$tx" -batch "$tmp/add.batch"
ip -n "$tx" -batch "$tmp/up.batch"
ip -n "$rx" -batch "$tmp/up-rx.batch"
ip -n "$tx" addr add 10.8.0.1/24 dev t0
for ((n = 0; n < 300; n++)); do
  [ "$(ip -n "$tx" -o link show up | grep -c "state UP")" -ge "$count" ] && break
  sleep 0.1
done

ip netns exec "$tx" python3 - "$count" "$flaps" "$cdpd" "$tmp" <<'EOF'
import os, select, socket, struct, subprocess, sys, time

n, flaps, cdpd, tmp = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
CDP_DST = bytes.fromhex("01000ccccccc")
IFF_LOWER_UP = 1 << 16

pkt = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
pkt.setsockopt(socket.SOL_SOCKET, 33, 64 << 20)  # SO_RCVBUFFORCE
pkt.setblocking(False)
nl = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 0)  # NETLINK_ROUTE
nl.setsockopt(socket.SOL_SOCKET, 33, 64 << 20)
nl.bind((0, 1))  # RTMGRP_LINK
nl.setblocking(False)
names = {}

def name_of(index):
    if index not in names:
        names[index] = socket.if_indextoname(index)
    return names[index]

def drain(on_frame, on_up):
    """Reads what waits on both sockets; calls back with the receive time."""
    r, _, _ = select.select([pkt, nl], [], [], 0.01)
    while pkt in r:
        try:
            data, addr = pkt.recvfrom(4096)
        except BlockingIOError:
            break
        if data[:6] == CDP_DST and addr[2] == socket.PACKET_OUTGOING:
            on_frame(addr[0], time.monotonic())
    while nl in r:
        try:
            data = nl.recv(1 << 20)
        except BlockingIOError:
            break
        t = time.monotonic()
        off = 0
        while off + 16 <= len(data):
            ln, typ = struct.unpack_from("IH", data, off)
            if ln < 16:
                break
            if typ == 16:  # RTM_NEWLINK
                _, _, _, index, flags, _ = struct.unpack_from("BBHiII", data, off + 16)
                if flags & IFF_LOWER_UP:
                    on_up(index, t)
            off += (ln + 3) & ~3

def run_until(done, limit, on_frame, on_up=lambda i, t: None):
    end = time.monotonic() + limit
    while not done() and time.monotonic() < end:
        drain(on_frame, on_up)

def cpu_and_rss(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
    hwm = next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmHWM"))
    return cpu, int(hwm) / 1024

# ---- 1. start
first = {}
t0 = time.monotonic()
proc = subprocess.Popen([cdpd, "--interfaces", "t*"], stdout=subprocess.DEVNULL, stderr=open(f"{tmp}/cdpd.err", "w"))
run_until(lambda: len(first) == n, 30, lambda d, t: first.setdefault(d, t - t0))
cpu, rss = cpu_and_rss(proc.pid)
ts = sorted(first.values())
print(f"start: {len(first)} of {n} ports sent a first frame; earliest {ts[0]*1000:.0f} ms, "
      f"median {ts[len(ts)//2]*1000:.0f} ms, last {ts[-1]*1000:.0f} ms after start (target: all within 200 ms)")
print(f"       cdpd CPU {cpu:.2f} s, peak RSS {rss:.1f} MiB at that point")

# ---- 2. all ports down in one batch, then up in one batch
time.sleep(1)
run_until(lambda: False, 0.2, lambda d, t: None)
subprocess.run(["ip", "-batch", f"{tmp}/down.batch"], check=True)
run_until(lambda: False, 1.0, lambda d, t: None)
again, up = {}, {}
t_up = time.monotonic()
subprocess.Popen(["ip", "-batch", f"{tmp}/up.batch"])
run_until(lambda: len(again) == n, 10, lambda d, t: again.setdefault(d, t),
          lambda i, t: up.setdefault(name_of(i), t))
last = max(again.values()) - t_up if again else float("nan")
delays = sorted(again[d] - up[d] for d in again if d in up)
print(f"flap all: {len(again)} of {n} ports sent again; the last {last*1000:.0f} ms after the up batch began "
      f"(target: 500 ms)")
if delays:
    print(f"          from each port's link-up notification: median {delays[len(delays)//2]*1000:.1f} ms, "
          f"max {delays[-1]*1000:.1f} ms")

# ---- 3. one port, many flaps
lat = []
for k in range(flaps):
    subprocess.run(["ip", "link", "set", "t0", "down"], check=True)
    run_until(lambda: False, 0.03, lambda d, t: None)
    got, seen = {}, {}
    subprocess.run(["ip", "link", "set", "t0", "up"], check=True)
    run_until(lambda: "t0" in got and "t0" in seen, 2, lambda d, t: got.setdefault(d, t),
              lambda i, t: seen.setdefault(name_of(i), t))
    if "t0" in got and "t0" in seen:
        lat.append(got["t0"] - seen["t0"])
lat.sort()
if lat:
    print(f"flap one ({len(lat)} of {flaps} measured): notification to frame median {lat[len(lat)//2]*1000:.2f} ms, "
          f"90th {lat[int(len(lat)*0.9)]*1000:.2f} ms, max {lat[-1]*1000:.2f} ms (target: median 10 ms)")

proc.terminate()
_, status, usage = os.wait4(proc.pid, 0)
print(f"whole run: CPU user {usage.ru_utime:.2f} s + sys {usage.ru_stime:.2f} s, peak RSS {usage.ru_maxrss/1024:.1f} MiB")
errs = [l for l in open(f"{tmp}/cdpd.err").read().splitlines()
        if "sending" not in l and "device gone" not in l]
print(f"cdpd stderr other than per-interface lines: {len(errs)}" + "".join("\n  " + l for l in errs[:10]))
EOF
