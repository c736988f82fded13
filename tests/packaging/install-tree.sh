#!/usr/bin/env bash
# The installed tree on its own: `cmake --install` into a temporary root, then the installed cdpd
# runs the example switch with the installed plug-in, not the build tree's.
set -euo pipefail
build=${1:?usage: install-tree.sh BUILD-DIR SOURCE-DIR}
src=${2:?usage: install-tree.sh BUILD-DIR SOURCE-DIR}
root=$(mktemp -d "${TMPDIR:-/tmp}/cdpd-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" >/dev/null
prefix=$root$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

cdpd=$prefix/sbin/cdpd
[ -x "$cdpd" ] || fail "no $cdpd"
plugin=$(find "$prefix" -name libcdpagent.so -path '*/cdpd/*')
[ -n "$plugin" ] || fail "no plug-in under $prefix/lib*/cdpd"
for f in share/man/man8/cdpd.8.gz lib/systemd/system/cdpd.service share/doc/cdpd/examples/switch.json \
         share/doc/cdpd/examples/linux-host.json share/doc/cdpd/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
find "$root" -path '*/etc/default/cdpd' | grep -q . || fail "no etc/default/cdpd"
[ -f "$prefix/lib/sysusers.d/cdpd.conf" ] || fail "no lib/sysusers.d/cdpd.conf"
gzip -dc "$prefix/share/man/man8/cdpd.8.gz" | grep -q '^\.SH EXIT STATUS' || fail "man page without EXIT STATUS"

"$cdpd" --version | grep -qx "cdpd [0-9.]*" || fail "--version"
examples=$prefix/share/doc/cdpd/examples
LD_DEBUG=libs "$cdpd" --state "$examples/switch.json" --script "$examples/script.json" --pcap "$root/out.pcap" \
    --virtual-time 100 --summary >"$root/summary" 2>"$root/loader" || fail "installed cdpd exited $?"
frames=$(($(wc -l <"$root/summary") - 1))
[ "$frames" -eq 14 ] || { cat "$root/summary" >&2; fail "$frames frames, expected 14"; }
grep -q "calling init: $plugin\$" "$root/loader" || fail "the installed plug-in $plugin was not loaded"
if grep "calling init: $build/" "$root/loader" >&2; then fail "something was loaded from the build tree"; fi
echo "installed tree under $prefix runs the example with $plugin"
