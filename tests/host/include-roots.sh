#!/usr/bin/env bash
# No include directory of the host's code shows the agent: neither its folders nor a header of
# tx/ outside tx/wire. Usage: include-roots.sh DIRS_FILE (one directory a line)
set -euo pipefail
status=0
while read -r dir; do
  [ -n "$dir" ] || continue
  for shown in "$dir"/agent "$dir"/cdp "$dir"/trackers "$dir"/tx/*.h; do
    if [ -e "$shown" ]; then
      echo "FAIL: the host's include directory $dir shows $shown"
      status=1
    fi
  done
done <"$1"
[ $status -eq 0 ] && echo "ok: $(grep -c . "$1") include directories, none shows the agent"
exit $status
