#!/usr/bin/env bash
# The plug-in's dynamic interface is exactly EXPECTED (kind, size in bytes for data, name), and
# no dynamic relocation names any of it: the plug-in's own uses are bound to its own
# definitions at link time, so another object's copy can never stand in for them.
# Usage: plugin-exports.sh PLUGIN EXPECTED
set -euo pipefail
plugin=$1
expected=$2

actual=$(nm -D -S -C --defined-only "$plugin" | while read -r _ size kind name; do
  case $kind in
    T | W | i) echo "$kind $name" ;;
    *) echo "$kind $((16#$size)) $name" ;;
  esac
done | LC_ALL=C sort)
if ! diff -u <(LC_ALL=C sort "$expected") <(echo "$actual"); then
  echo "FAIL: the plug-in's exports differ from $expected (- expected, + exported)"
  exit 1
fi

relocs=$(readelf -W -r -C "$plugin")
bound=0
while read -r kind rest; do
  name=${rest#* }
  [ "$kind" = T ] && name=$rest
  if grep -qF -- "$name" <<<"$relocs"; then
    echo "FAIL: a dynamic relocation names $name; the plug-in's uses of it could bind elsewhere"
    bound=1
  fi
done <"$expected"
[ $bound -eq 0 ] && echo "ok: $(wc -l <"$expected") exports, all bound inside the plug-in"
exit $bound
