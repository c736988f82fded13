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

# The user and group the package makes stay after a purge, as system users do; made here, they
# go again.
had_user=$(getent passwd cdpd || true)
forget_group() { [ -n "$had_user" ] || userdel cdpd 2>/dev/null || true; }
trap 'dpkg -r cdpd >/dev/null 2>&1 || true; forget_group' EXIT
log=$(mktemp)
dpkg -i "$deb" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; fail "dpkg -i"; }
rm -f "$log"
[ -f /usr/lib/systemd/system/cdpd.service ] || fail "no unit file"
[ -f /etc/default/cdpd ] || fail "no /etc/default/cdpd"
grep -qx 'CDPD_OPTS=""' /etc/default/cdpd || fail "/etc/default/cdpd sets options"
getent passwd cdpd >/dev/null && getent group cdpd >/dev/null || fail "no user and group cdpd after the install"
/usr/sbin/cdpd --version | grep -qx "cdpd [0-9.]*" || fail "cdpd --version"
# The installed program starts cleanly with no options, in a network namespace of its own: with
# nothing to announce on there, it warns and runs.
tmp=$(mktemp -d)
chmod 755 "$tmp"
install -d -o nobody "$tmp/run"
unshare -n timeout --preserve-status -s TERM 1 /usr/sbin/cdpd --user nobody --control "$tmp/run/control" 2>"$tmp/err" &&
  rc=0 || rc=$?
[ "$rc" -eq 0 ] || fail "the installed cdpd exited $rc: $(cat "$tmp/err")"
grep -q "no interface to announce on yet" "$tmp/err" || fail "the installed cdpd said: $(cat "$tmp/err")"
rm -rf "$tmp"
dpkg -r cdpd >/dev/null
trap forget_group EXIT
[ ! -e /usr/sbin/cdpd ] || fail "/usr/sbin/cdpd left behind"
[ ! -e /usr/lib/systemd/system/cdpd.service ] || fail "unit file left behind"
dpkg --purge cdpd >/dev/null
[ ! -e /etc/default/cdpd ] || fail "/etc/default/cdpd left behind after purge"
echo "$deb: lintian clean; installs, runs, removes and purges"
