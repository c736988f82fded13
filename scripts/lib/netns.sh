# Network namespaces with veth pairs for the interop tests and measuring scripts: made,
# brought up, waited for and taken away again on exit. Sourced, not run:
#   . "$(dirname "$0")/../lib/netns.sh"    (or scripts/lib/netns.sh from the tree's root)
#   netns_init cdp-kernel                  # a scratch directory in $netns_tmp, clean-up on exit
#   tx=$(netns_name tx)                    # "$NETNS_PREFIX-tx-$$" (NETNS_PREFIX default "cdp")
#   netns_add "$tx" || ...                 # IPv6 off and lo up in it; deleted on exit
#   netns_pair "$tx" e1 02:00:00:00:0e:01 "$rx" pe1
#   netns_pairs "$tx" "$rx" 1000           # t0..t999 with r0..r999, in batches
#   netns_wait_up "$tx" 1000               # operstate UP on that many links
#   netns_track "$pid"                     # stopped (TERM, then KILL) on exit
#   netns_begin cdp-kernel "$tx" "$rx"     # a test script's start (with check.sh): see below
# Works under `set -e` and without it: every function returns a status and says why on
# standard error.

netns_made=()
netns_pids=()
netns_hooks=()
netns_sysctls=()
netns_tmp=

# netns_init TAG: a scratch directory /tmp/TAG.XXXXXX in $netns_tmp and the traps that clean up.
netns_init() {
  netns_tmp=$(mktemp -d "/tmp/$1.XXXXXX") || return 1
  trap netns_cleanup EXIT
  trap 'exit 130' INT TERM
}

# netns_name ROLE: a name no other run uses, so that runs of several people can share a machine.
netns_name() { echo "${NETNS_PREFIX:-cdp}-$1-$$"; }

# netns_on_exit COMMAND...: run at clean-up, before the tracked processes are stopped.
netns_on_exit() { netns_hooks+=("$*"); }

netns_track() { netns_pids+=("$@"); }

# netns_ended_within PID TENTHS: true when PID has ended within that many tenths of a second.
netns_ended_within() {
  local n
  for ((n = 0; n < $2; n++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# netns_stop PID...: TERM, KILL after 2 s, and reaped (when it is a child of this shell).
netns_stop() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    if kill -TERM "$pid" 2>/dev/null && ! netns_ended_within "$pid" 20; then kill -KILL "$pid" 2>/dev/null; fi
    wait "$pid" 2>/dev/null
  done
  return 0
}

# netns_end_tracked SIGNAL: that signal to every tracked process, each waited for and forgotten.
netns_end_tracked() {
  local pid
  for pid in "${netns_pids[@]}"; do kill -"$1" "$pid" 2>/dev/null; done
  for pid in "${netns_pids[@]}"; do wait "$pid" 2>/dev/null; done
  netns_pids=()
}

netns_cleanup() {
  local hook ns setting
  for hook in "${netns_hooks[@]}"; do eval "$hook" || true; done
  netns_stop "${netns_pids[@]}"
  for ns in "${netns_made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  for setting in "${netns_sysctls[@]}"; do sysctl -qw "$setting" 2>/dev/null || true; done
  [ -z "$netns_tmp" ] || rm -rf "$netns_tmp"
  netns_made=() netns_pids=() netns_hooks=() netns_sysctls=() netns_tmp=
}

# netns_add NAME: the namespace, without IPv6 (the kernel then sends nothing of its own on the
# links) and with lo up. Fails, with ip's message, when it cannot be made.
netns_add() {
  ip netns add "$1" || return 1
  netns_made+=("$1")
  ip netns exec "$1" sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1 &&
    ip -n "$1" link set lo up
}

# netns_begin TAG NS...: netns_init and the namespaces, for a test script that has sourced
# check.sh: skips where namespaces cannot be made (not root, no ip, the first one refused);
# any other shortfall aborts.
netns_begin() {
  local ns
  [ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
  command -v ip >/dev/null || skip "no ip command (iproute2) to make network namespaces"
  netns_init "$1" || abort "no scratch directory for $1"
  shift
  if ! netns_add "$1" 2>"$netns_tmp/netns.err"; then
    ip netns list | grep -qw "$1" && abort "setting up $1: $(cat "$netns_tmp/netns.err")"
    skip "ip netns add failed: $(cat "$netns_tmp/netns.err")"
  fi
  shift
  for ns; do netns_add "$ns" || abort "setting up $ns"; done
}

# netns_pair NS NAME MAC PEER_NS PEER: one veth pair, both ends up.
netns_pair() {
  ip -n "$1" link add "$2" address "$3" type veth peer name "$5" netns "$4" &&
    ip -n "$1" link set "$2" up && ip -n "$4" link set "$5" up
}

# netns_pairs NS PEER_NS COUNT: t0..t(COUNT-1) in NS with MAC 02:00:XX:XX:XX:01 (XX the index),
# their peers r0.. in PEER_NS, all up. One `ip -batch` per step: a thousand single commands
# take minutes.
netns_pairs() {
  local i batch=$netns_tmp/netns-pairs
  for ((i = 0; i < $3; i++)); do
    printf 'link add t%d address 02:00:%02x:%02x:%02x:01 type veth peer name r%d netns %s\n' \
      "$i" $((i >> 16 & 255)) $((i >> 8 & 255)) $((i & 255)) "$i" "$2"
  done >"$batch.add"
  for ((i = 0; i < $3; i++)); do echo "link set t$i up"; done >"$batch.up"
  for ((i = 0; i < $3; i++)); do echo "link set r$i up"; done >"$batch.peer-up"
  ip -n "$1" -batch "$batch.add" && ip -n "$1" -batch "$batch.up" && ip -n "$2" -batch "$batch.peer-up"
}

# netns_wait_up NS COUNT [SECONDS]: true once COUNT links of NS are operationally up (a link
# sends once the kernel has activated it on carrier; before that a frame is dropped without an
# error). The default wait grows with COUNT: the kernel activates links one by one, those of
# every namespace in one queue (8000: about 40 s on a quiet machine).
netns_wait_up() {
  local n tenths=$((${3:-$((30 + $2 / 100))} * 10))
  for ((n = 0; n < tenths; n++)); do
    [ "$(ip -n "$1" -o link show up | grep -c "state UP")" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "netns_wait_up: fewer than $2 links of $1 up after $((tenths / 10)) s" >&2
  return 1
}

# netns_backlog COUNT: the per-CPU receive backlog made room for COUNT frames at once (every
# first frame crosses it together); put back on exit.
netns_backlog() {
  local was
  was=$(sysctl -n net.core.netdev_max_backlog) || return 1
  [ "$was" -lt $((2 * $1)) ] || return 0
  netns_sysctls+=("net.core.netdev_max_backlog=$was")
  sysctl -qw net.core.netdev_max_backlog=$((2 * $1))
}
