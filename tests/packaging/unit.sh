#!/usr/bin/env bash
# The systemd unit as systemd reads it: no complaint from `systemd-analyze verify`, and an
# exposure score from `systemd-analyze security` of at most CDPD_MAX_EXPOSURE.
set -euo pipefail
unit=${1:?usage: unit.sh UNIT-FILE CDPD}
cdpd=${2:?usage: unit.sh UNIT-FILE CDPD}
max=${CDPD_MAX_EXPOSURE:-2.0}
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze not found (Debian package systemd)"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/cdpd-unit.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# verify wants the program to exist: the one just built stands in for the installed one.
sed "s|^\(Exec[A-Za-z]*=\)[^ ]*|\1$cdpd|" "$unit" >"$dir/cdpd.service"
# and it reads Documentation=man:cdpd(8): the page from the source tree.
mkdir -p "$dir/man/man8"
cp "$(dirname "$0")/../../packaging/cdpd.8" "$dir/man/man8/"
export MANPATH=$dir/man

out=$(systemd-analyze verify "$dir/cdpd.service" 2>&1 | grep -v -e '^$' -e 'Failed to prepare filename' || true)
if [ -n "$out" ]; then
  echo "FAIL: systemd-analyze verify:" >&2
  echo "$out" >&2
  exit 1
fi
report=$(systemd-analyze security --offline=yes "$dir/cdpd.service" 2>&1)
score=$(sed -n 's/.*Overall exposure level for cdpd.service: \([0-9.]*\).*/\1/p' <<<"$report")
[ -n "$score" ] || { echo "$report" >&2; echo "FAIL: no exposure score" >&2; exit 1; }
echo "exposure $score (at most $max allowed)"
awk -v s="$score" -v m="$max" 'BEGIN { exit !(s <= m) }' || { echo "$report" >&2; echo "FAIL: exposure $score" >&2; exit 1; }
