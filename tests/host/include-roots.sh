#!/usr/bin/env bash
# The host's include directories, as the build uses them: none shows the agent (its folders, or a
# header of tx/ outside tx/wire), and each host folder sees only the folders it may use.
# Usage: include-roots.sh DIRS_FILE (lines "TARGET DIR")
set -euo pipefail
declare -A allowed=(
  [cdphostjson]="json"
  [cdphostlog]="log"
  [cdphostschema]="schema json"
  [cdphoststate]="state schema json log"
  [cdphostkernel]="kernel state schema json log"
  [cdphostneighbors]="neighbors json log"
  [cdphostcontrol]="control schema json log"
  [cdphostsummary]="summary"
)
status=0
while read -r target dir; do
  [ -n "$dir" ] || continue
  for shown in "$dir"/agent "$dir"/cdp "$dir"/trackers "$dir"/tx/*.h; do
    if [ -e "$shown" ]; then
      echo "FAIL: $target's include directory $dir shows $shown"
      status=1
    fi
  done
  [ -n "${allowed[$target]+x}" ] || continue
  if [ -e "$dir/host" ] && [ ! -d "$dir/host" -o -L "$dir/host" ]; then
    echo "FAIL: $target's include directory $dir shows the whole host"
    status=1
  fi
  for folder in "$dir"/host/*; do
    [ -e "$folder" ] || continue
    name=$(basename "$folder")
    case " ${allowed[$target]} " in
      *" $name "*) ;;
      *) echo "FAIL: $target may not include host/$name (through $dir)"; status=1 ;;
    esac
  done
done <"$1"
[ $status -eq 0 ] && echo "ok: $(grep -c . "$1") include directories, none shows the agent, each host folder only its own edges"
exit $status
