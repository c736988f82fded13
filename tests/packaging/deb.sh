#!/usr/bin/env bash
# The Debian package from the outside: lintian finds nothing, and it installs, runs and removes
# cleanly. Needs root (dpkg); removes what it installed even when a check fails.
set -euo pipefail
deb=${1:?usage: deb.sh PACKAGE.deb}
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh test)"
if dpkg-query -W -f='${Status}' cdpd 2>/dev/null | grep -q "install ok installed"; then
  fail "a cdpd package is installed already; not touching it"
fi

findings=$(lintian --fail-on none "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$findings" ] || { echo "$findings" >&2; fail "lintian"; }

trap 'dpkg -r cdpd >/dev/null 2>&1 || true' EXIT
log=$(mktemp)
dpkg -i "$deb" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; fail "dpkg -i"; }
rm -f "$log"
[ -f /usr/lib/systemd/system/cdpd.service ] || fail "no unit file"
[ -f /etc/cdpd/state.json ] || fail "no /etc/cdpd/state.json"
/usr/sbin/cdpd --version | grep -qx "cdpd [0-9.]*" || fail "cdpd --version"
# The installed configuration starts cleanly: it names no interface, so cdpd runs idle.
timeout --preserve-status -s TERM 1 /usr/sbin/cdpd --state /etc/cdpd/state.json --user nobody && rc=0 || rc=$?
[ "$rc" -eq 0 ] || fail "cdpd on the installed configuration exited $rc"
dpkg -r cdpd >/dev/null
trap - EXIT
[ ! -e /usr/sbin/cdpd ] || fail "/usr/sbin/cdpd left behind"
[ ! -e /usr/lib/systemd/system/cdpd.service ] || fail "unit file left behind"
dpkg --purge cdpd >/dev/null
[ ! -e /etc/cdpd/state.json ] || fail "/etc/cdpd/state.json left behind after purge"
echo "$deb: lintian clean; installs, runs, removes and purges"
