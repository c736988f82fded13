#!/usr/bin/env bash
# The package under a real systemd: a minimal Debian made by mmdebstrap boots in systemd-nspawn
# (in a cgroup of its own, so that nothing is left in the root cgroups), the package is installed
# there as an admin would, and a veth into the container is watched with tshark from a network
# namespace of this script's own. Needs root; skips with the reason otherwise.
# Usage: tests/packaging/systemd.sh PACKAGE.deb. The last lines are "N passed, M failed" and the
# time it took.
set -uo pipefail

deb=${1:?usage: systemd.sh PACKAGE.deb}
started=$(date +%s)
CHECK_STARTED=$started
. "$(cd "$(dirname "$0")" && pwd)/../../scripts/lib/check.sh"
# As the other packaging tests: the Makefile tells a skip by its status.
skip() {
  echo "SKIP: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "booting a container needs root"
for tool in mmdebstrap systemd-nspawn tshark ip nsenter dpkg-deb; do
  command -v "$tool" >/dev/null || skip "$tool not found (scripts/install-deps.sh test)"
done
[ -f "$deb" ] || abort "no package $deb"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
# Where this machine keeps its cgroup hierarchies: v1 with a v2 beside it, or v2 alone.
cgroup_dirs=()
if [ -d /sys/fs/cgroup/systemd ] && [ -d /sys/fs/cgroup/unified ]; then
  cgroup_dirs=(/sys/fs/cgroup/systemd /sys/fs/cgroup/unified)
elif [ -f /sys/fs/cgroup/cgroup.controllers ]; then
  cgroup_dirs=(/sys/fs/cgroup)
else
  skip "no cgroup hierarchy for systemd under /sys/fs/cgroup"
fi
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || skip "no VERSION_CODENAME in /etc/os-release: not a Debian to build a container of"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || skip "no apt sources on this machine"

name=cdpt$$
rx=cdpt-rx-$$
tmp=$(mktemp -d /var/tmp/cdpd-systemd.XXXXXX)
root=$tmp/root
cgroup=cdpd-systemd-$$
nspawn=
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn"
    for ((n = 0; n < 100 && $(kill -0 "$nspawn" 2>/dev/null && echo 1 || echo 0); n++)); do sleep 0.1; done
    kill -KILL "$nspawn" 2>/dev/null
  fi
  [ -n "${tshark:-}" ] && kill "$tshark" 2>/dev/null
  ip netns del "$rx" 2>/dev/null
  for d in "${cgroup_dirs[@]}"; do
    [ -d "$d/$cgroup" ] && find "$d/$cgroup" -depth -type d -exec rmdir {} \; 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- a minimal Debian with systemd and what the package depends on, from this machine's mirror
depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|[^,]*//g; s/ //g')
echo "building a $codename container with $depends"
if ! mmdebstrap --quiet --variant=minbase --include="systemd,systemd-sysv,dbus,iproute2,$depends" \
    "$codename" "$root" "${sources[@]}" >"$tmp/mmdebstrap.log" 2>&1; then
  tail -5 "$tmp/mmdebstrap.log"
  abort "mmdebstrap"
fi
echo "$name" >"$root/etc/hostname"
cp "$deb" "$root/root/cdpd.deb"

# ---- boot, in a cgroup of its own
(
  for d in "${cgroup_dirs[@]}"; do mkdir -p "$d/$cgroup" && echo "$BASHPID" >"$d/$cgroup/cgroup.procs"; done
  # Without the last two options IPAddressDeny= and DevicePolicy= would silently not apply.
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 exec systemd-nspawn --boot -D "$root" -M "$name" --register=no \
    --keep-unit --private-network --system-call-filter=bpf --console=pipe
) </dev/null >"$tmp/console.log" 2>&1 &
nspawn=$!
leader=
for ((n = 0; n < 100; n++)); do
  leader=$(ps --ppid "$nspawn" -o pid= | tr -d ' ' | head -1)
  [ -n "$leader" ] && break
  sleep 0.1
done
[ -n "$leader" ] || abort "the container did not start: $(tail -3 "$tmp/console.log")"
# in_ct COMMAND...: run in the container, as root, with a clean environment.
in_ct() { nsenter -t "$leader" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
for ((n = 0; n < 100; n++)); do
  state=$(in_ct timeout 30 systemctl is-system-running --wait 2>/dev/null) && break
  [ -n "$state" ] && break
  sleep 0.1
done
[ "$state" == running ] || echo "note: the container's system is $state: $(in_ct systemctl --failed --no-legend)"
echo "booted in $(($(date +%s) - started)) s"

# show PROPERTY: the unit's property as systemctl shows it.
show() { in_ct systemctl show -P "$1" cdpd; }
# journal_has PRIORITY TEXT SECONDS: the unit's journal has TEXT at exactly PRIORITY in time.
journal_says() { in_ct journalctl -q SYSLOG_IDENTIFIER=cdpd -p "$1..$1" -o cat | grep -qF -- "$2"; }
journal_has() { within "$3" journal_says "$1" "$2"; }
active() { [ "$(in_ct systemctl is-active cdpd)" == active ]; }
# status_is TEXT: the unit's status line is TEXT now (a function, so that `within` asks again).
status_is() { [ "$(show StatusText)" == "$1" ]; }
new_pid() { active && [ "$(show MainPID)" != "$1" ] && [ "$(show MainPID)" != 0 ]; }

# ---- installed as an admin would: enabled and started, running with the kernel's state
in_ct dpkg -i /root/cdpd.deb >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; abort "dpkg -i"; }
check "installed and enabled" [ "$(in_ct systemctl is-enabled cdpd)" == enabled ]
check "running" within 5 active
score=$(in_ct systemd-analyze security cdpd 2>&1 | sed -n 's/.*Overall exposure level for cdpd.service: \([0-9.]*\).*/\1/p')
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' && ok "systemd-analyze security: $score" ||
  bad "systemd-analyze security: '$score'"
pid=$(show MainPID)
proc=$(in_ct cat "/proc/$pid/status")
field() { sed -n "s/^$1:[[:space:]]*//p" <<<"$proc"; }
read -r uid _ <<<"$(field Uid)"
[ "$uid" -ne 0 ] && [ "$(field CapEff)" == 0000000000002000 ] && [ "$(field CapPrm)" == 0000000000002000 ] &&
  [ "$(field CapBnd)" == 0000000000002000 ] && ok "an unprivileged user ($uid) with only CAP_NET_RAW" ||
  bad "the process: uid $uid, CapEff $(field CapEff), CapPrm $(field CapPrm), CapBnd $(field CapBnd)"
gid=$(in_ct getent group cdpd | cut -d: -f3)
read -r pgid _ <<<"$(field Gid)"
[ -n "$gid" ] && [ "$pgid" == "$gid" ] && [ "$uid" == "$(in_ct id -u cdpd)" ] && ok "as the package's user and group cdpd" ||
  bad "uid $uid gid $pgid; cdpd is $(in_ct id cdpd)"
# A container has no hardware port: nothing is chosen, which is a warning and no exit.
check "nothing to announce on yet: a warning at priority 4" journal_has 4 "no interface to announce on yet" 5
check "status line: nothing yet" [ "$(show StatusText)" == "no interface to announce on yet" ]

# ---- a port that appears after the start: veths are never chosen by default, so they are named
cat >"$root/etc/default/cdpd" <<'EOF'
CDPD_OPTS="--interfaces 'ct*,!ctx*'"
EOF
in_ct systemctl restart cdpd
check "restarted with /etc/default/cdpd" within 5 active
check "a pattern that matches nothing yet: one warning naming it" \
  journal_has 4 "--interfaces: nothing matches ct* yet (no interface to announce on)" 5
ip netns add "$rx" || abort "ip netns add"
ip -n "$rx" link set lo up
ip -n "$rx" link add cap0 type veth peer name ct0 netns "$leader" || abort "a veth into the container"
ip -n "$rx" link set cap0 up
ip netns exec "$rx" tshark -l -n -i cap0 -Y cdp -T fields -E separator=/t -e frame.time_epoch -e cdp.portid \
  -e cdp.system_name -e cdp.software_version -e cdp.deviceid >"$tmp/frames.tsv" 2>"$tmp/tshark.err" &
tshark=$!
within 10 grep -qs "Capturing on" "$tmp/tshark.err" || abort "tshark does not start: $(cat "$tmp/tshark.err")"
sleep 0.5  # it says so a little before it captures
now() { date +%s.%N; }
# frame_since T FIELD VALUE: a frame after T whose FIELD (2 port, 3 name, 4 software, 5 device
# id) is VALUE.
frame_since() { awk -F'\t' -v t="$1" -v f="$2" -v v="$3" '$1 >= t && $f == v { found = 1 } END { exit !found }' \
  "$tmp/frames.tsv"; }
t=$(now)
in_ct ip link set ct0 up
release=$(uname -sr)
check "frames on the veth from ct0" within 5 frame_since "$t" 2 ct0
check "carrying the container's host name" frame_since "$t" 3 "$name"
check "and the kernel's release, up to its first '-'" frame_since "$t" 4 "${release%%-*}"
# Nothing was there at the start to take the device id from: it is the first port's MAC.
check "the device id is ct0's MAC" frame_since "$t" 5 "$(in_ct cat /sys/class/net/ct0/address)"
check "no management address: a warning at priority 4" journal_has 4 "no management address: frames carry 0.0.0.0" 3
check "status line: sending" within 3 status_is "sending on 1 of 1 interfaces"

# ---- the host name changes, once plainly and once with terminal controls in it
nsenter -t "$leader" -u hostname "${name}b"
sleep 0.3
t=$(now)
in_ct ip link set ct0 down && in_ct ip link set ct0 up
check "a host name change is announced" within 5 frame_since "$t" 3 "${name}b"
nsenter -t "$leader" -u sh -c 'printf "rz\033]0;owned\007" >/proc/sys/kernel/hostname'
check "control bytes in a host name are escaped in the journal" journal_has 6 "cdpd: host name rz?]0;owned?" 5
nsenter -t "$leader" -u hostname "$name"

# ---- reload without /bin/kill, and what systemd is told
[ ! -e "$root/bin/kill" ] || echo "note: this container has /bin/kill"
pid=$(show MainPID)
if out=$(in_ct timeout 10 systemctl reload cdpd 2>&1) && active && [ "$(show MainPID)" == "$pid" ]; then
  ok "systemctl reload"
else
  bad "systemctl reload: $out; $(in_ct systemctl status cdpd --no-pager | tail -5)"
fi
check "reloaded and ready again" within 3 status_is "sending on 1 of 1 interfaces"

# ---- killed: restarted; stuck: the watchdog restarts it
in_ct systemctl kill -s KILL cdpd
check "systemctl kill -s KILL: restarted" within 10 new_pid "$pid"
# A stopped process takes no SIGABRT: TimeoutAbortSec= says how long systemd waits to kill it.
mkdir -p "$root/etc/systemd/system/cdpd.service.d"
printf '[Service]\nWatchdogSec=2s\nRestartSec=1s\nTimeoutAbortSec=1s\n' \
  >"$root/etc/systemd/system/cdpd.service.d/watchdog.conf"
in_ct systemctl daemon-reload && in_ct systemctl restart cdpd
within 5 active
pid=$(show MainPID)
sleep 3
[ "$(show WatchdogUSec)" == 2s ] && [ "$(show MainPID)" == "$pid" ] && ok "the watchdog (2 s) is answered" ||
  bad "watchdog $(show WatchdogUSec), pid $pid then $(show MainPID)"
in_ct systemctl kill -s STOP --kill-who=main cdpd
check "a stuck cdpd is restarted by the watchdog" within 10 new_pid "$pid"
check "systemd says it was the watchdog" grep -q "Watchdog timeout" <<<"$(in_ct journalctl -q -u cdpd -o cat)"
rm -rf "$root/etc/systemd/system/cdpd.service.d"
in_ct systemctl daemon-reload

# ---- cdpd status: root, a member of the group cdpd, anyone else
within 5 active
out=$(in_ct cdpd status 2>&1)
[ $? -eq 0 ] && [[ "$out" == *ct0* ]] && ok "cdpd status as root" || bad "cdpd status as root: $out"
in_ct useradd --create-home --groups cdpd alice && in_ct useradd --create-home bob || abort "useradd"
socket=$(in_ct stat -c '%A %G' /run/cdpd/control)
out=$(in_ct runuser -u alice -- cdpd status 2>&1)
status=$?
[ $status -eq 0 ] && [[ "$out" == *ct0* ]] && ok "cdpd status as a member of the group cdpd" ||
  bad "cdpd status as a member of the group cdpd (the socket is $socket): $out"
out=$(in_ct runuser -u bob -- cdpd status --control /run/cdpd/control 2>&1)
[ $? -eq 1 ] && ok "anyone else may not ask" || bad "cdpd status as another user: $out"

# ---- stop, purge
in_ct systemctl stop cdpd
stopped() { [ "$(show Result)" == success ] && [ "$(in_ct systemctl is-active cdpd)" == inactive ]; }
check "stopped cleanly" stopped
in_ct dpkg --purge cdpd >"$tmp/dpkg.log" 2>&1 || bad "dpkg --purge: $(cat "$tmp/dpkg.log")"
left=$(cd "$root" && ls -d usr/sbin/cdpd usr/lib/systemd/system/cdpd.service etc/default/cdpd \
  etc/systemd/system/multi-user.target.wants/cdpd.service 2>/dev/null)
[ -z "$left" ] && ok "purged" || bad "left after the purge: $left"
said=$(in_ct journalctl -q SYSLOG_IDENTIFIER=cdpd -o cat)
traced=$(grep -v '^cdpd: ' <<<"$said")
[ -n "$said" ] && [ -z "$traced" ] && ok "every line of cdpd's starts with cdpd: (no platform trace)" ||
  bad "lines of cdpd's: $traced"
errors=$(in_ct journalctl -q SYSLOG_IDENTIFIER=cdpd -p 0..3 -o cat)
[ -z "$errors" ] && ok "no errors from cdpd in the journal" || bad "errors from cdpd in the journal: $errors"
finish
