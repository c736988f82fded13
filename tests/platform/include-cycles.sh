#!/usr/bin/env bash
# The folders under DIR, as their files include each other ("FOLDER/File.h", or
# "PREFIX/FOLDER/File.h" with PREFIX), must form no cycle.
# Usage: include-cycles.sh DIR [PREFIX]
set -euo pipefail
dir=$1
prefix=${2:+$2/}
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for folder in "$dir"/*/; do
  from=$(basename "$folder")
  # Each folder stands for itself too, so that one with no edges still counts.
  echo "$from $from" >>"$edges"
  grep -rhoE "^#include \"${prefix}[A-Za-z0-9_]+/" "$folder" --include='*.h' --include='*.cpp' |
    sed -E "s|^#include \"${prefix}||; s|/$||" | sort -u | while read -r to; do
    [ -d "$dir/$to" ] && echo "$from $to"
  done >>"$edges" || true
done
if ! order=$(tsort "$edges" 2>&1 >/dev/null); then
  echo "FAIL: the folders of $dir include each other in a cycle:"
  echo "$order" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop'
  exit 1
fi
echo "ok: $(awk '$1 != $2' "$edges" | wc -l) edges between the folders of $dir, no cycle"
