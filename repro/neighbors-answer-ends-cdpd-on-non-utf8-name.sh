#!/usr/bin/env bash
# Kernel mode, root: an interface whose kernel name is not UTF-8 hears one CDP frame; the next
# `cdpd neighbors` made cdpd end (exit 1, "[json.exception.type_error.316] invalid UTF-8
# byte") and got no answer. Runs in a network namespace of its own, removed at the end.
# Usage: repro/neighbors-answer-ends-cdpd-on-non-utf8-name.sh [BINDIR]. Prints FAIL while the fault is there.
set -uo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
frame=$(cd "$(dirname "$0")/.." && pwd)/scripts/cdp-frame.py
ns=hostB-repro-$$
tmp=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; ip netns del "$ns" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
odd=$'u\xff1'
ip netns add "$ns" && ip -n "$ns" link add "$odd" type veth peer name p1 &&
  ip -n "$ns" link set "$odd" up && ip -n "$ns" link set p1 up || { echo "FAIL: no namespace (root?)"; exit 1; }
ip netns exec "$ns" "$bin/cdpd" --interfaces "$odd" --control "$tmp/c" >"$tmp/out" 2>"$tmp/err" &
pid=$!
for ((n = 0; n < 100; n++)); do [ -S "$tmp/c" ] && break; sleep 0.05; done
heard=
for ((n = 0; n < 30; n++)); do
  ip netns exec "$ns" python3 "$frame" --device-id peer --port-id Gi1 --send p1
  answer=$("$bin/cdpd" neighbors --json --control "$tmp/c" 2>&1)
  case "$answer" in *'"peer"'*) heard=1; break;; esac
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
sleep 0.3
if ! kill -0 "$pid" 2>/dev/null; then echo "FAIL: cdpd ended: $(tail -1 "$tmp/err")"; pid=
elif [ -z "$heard" ]; then echo "FAIL: cdpd neighbors does not list the neighbour: $answer"
else echo "ok: listed, and cdpd runs on"; fi
