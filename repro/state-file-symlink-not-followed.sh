#!/bin/bash
# --state given as a symbolic link into another directory: saving the file it leads to is not
# seen (only the link's directory is watched), so the old state goes on being announced until
# a SIGHUP. Expected: reloaded, as for any change of the file.
# Usage: repro/state-file-symlink-not-followed.sh [build/bin]
set -u
BIN=${1:-$(dirname "$0")/../build/bin}
HERE=$(dirname "$0")/..
DIR=$(mktemp -d); trap 'kill $pid 2>/dev/null; rm -rf "$DIR"' EXIT
mkdir -p "$DIR/real" "$DIR/etc"
cp "$HERE/examples/switch.json" "$DIR/real/state.json"
ln -s ../real/state.json "$DIR/etc/state.json"
"$BIN/cdpd" --state "$DIR/etc/state.json" --pcap "$DIR/out.pcap" --control "$DIR/control" 2> "$DIR/err" &
pid=$!
until "$BIN/cdpd" status --control "$DIR/control" > /dev/null 2>&1; do sleep 0.1; done
sed 's/"leaf1"/"leaf9"/' "$DIR/real/state.json" > "$DIR/real/new" && mv "$DIR/real/new" "$DIR/real/state.json"
sleep 2
if "$BIN/cdpd" status --control "$DIR/control" | grep -q "host name *leaf9"; then echo "PASS: the edit was applied"
else echo "FAIL: still announces $("$BIN/cdpd" status --control "$DIR/control" | grep "host name")"; fi
