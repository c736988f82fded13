#!/usr/bin/env bash
# The measuring scripts' checks can fail: scripts/measure-kernel.sh and scripts/measure-1000.sh
# on a few veth ports, with cdpd and with a stand-in (standin-cdpd.py) that is made slow or
# silent. A run must pass with cdpd and with the stand-in at full speed, and fail with the
# failing check named when the stand-in is slow or silent.
# Usage: tests/interop/measure.sh BINDIR. The last line is "N passed, M failed".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts
. "$scripts/lib/check.sh"

[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 2; }
bindir=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
tmp=$(mktemp -d /tmp/cdp-measure-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/standin"
printf '#!/bin/sh\nexec python3 %s "$@"\n' "$here/standin-cdpd.py" >"$tmp/standin/cdpd"
chmod +x "$tmp/standin/cdpd"

# expect WHAT STATUS CHECK -- ENV... COMMAND...: the run ends with STATUS and, when CHECK is
# given, says "FAIL CHECK..."; without one, no check fails.
expect() {
  local what=$1 want=$2 check=$3
  shift 4
  env "$@" >"$tmp/out" 2>&1
  local status=$? fails
  fails=$(grep -c '^FAIL' "$tmp/out")
  if [ -z "$check" ]; then
    if [ "$status" -eq "$want" ] && [ "$fails" -eq 0 ]; then ok "$what"; else bad "$what: status $status, $(grep '^FAIL' "$tmp/out" | head -3) $(tail -3 "$tmp/out")"; fi
  elif [ "$status" -eq "$want" ] && grep -q "^FAIL $check" "$tmp/out"; then
    ok "$what: $(grep "^FAIL $check" "$tmp/out" | head -1)"
  else
    bad "$what: status $status, no 'FAIL $check'; $(grep '^FAIL' "$tmp/out" | head -5 | tr '\n' '|') $(tail -3 "$tmp/out")"
  fi
}

p=NETNS_PREFIX=${NETNS_PREFIX:-cdp}m
k=$scripts/measure-kernel.sh
f=$scripts/measure-1000.sh
standin=$tmp/standin
expect "measure-kernel.sh with cdpd passes" 0 "" -- "$p" "$k" "$bindir" 20 10
expect "measure-kernel.sh with the stand-in at full speed passes" 0 "" -- "$p" "$k" "$standin" 20 10
expect "a link-up answered 50 ms late fails the flap-all median" 1 "flap all: median delay within 10 ms" -- \
  "$p" STANDIN_EVENT_DELAY=0.05 "$k" "$standin" 20 10
expect "a link-up answered 50 ms late fails the flap-one median" 1 "flap one (10 times): median delay" -- \
  "$p" STANDIN_EVENT_DELAY=0.05 "$k" "$standin" 20 10
expect "no frame after a link-up fails flap all" 1 "flap all: every port sent again" -- \
  "$p" STANDIN_SILENT=events "$k" "$standin" 20 10
expect "first frames 1.5 s late fail the start target" 1 "start: all within 1 s of start" -- \
  "$p" STANDIN_START_DELAY=1.5 "$k" "$standin" 20 10
expect "no first frame fails the start" 1 "start: every port sent a first frame" -- \
  "$p" STANDIN_SILENT=start "$k" "$standin" 20 10
expect "measure-1000.sh with cdpd passes" 0 "" -- "$p" "$f" "$bindir" 20
expect "measure-1000.sh: first frames 1.5 s late fail the target" 1 "file mode: all within 1 s of start" -- \
  "$p" STANDIN_START_DELAY=1.5 "$f" "$standin" 20
expect "measure-1000.sh: a kernel mode 0.5 s slower fails the ratio to file mode" 1 \
  "kernel mode within 1.3x of file mode" -- "$p" STANDIN_KERNEL_START_DELAY=0.5 "MODES=file kernel" "$f" "$standin" 20

finish
