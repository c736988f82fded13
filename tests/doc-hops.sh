#!/usr/bin/env bash
# Every hop a page names as `PATH:FUNCTION` exists: PATH is a file of the tree and holds
# FUNCTION, as `Class::function(` or, for one defined in its class body, as `function(` beside
# every class name before it. Every `PATH.h`, `PATH.cpp`, `PATH.sh` and `FOLDER/` it names
# exists too.
# Usage: doc-hops.sh PAGE ROOT
set -euo pipefail
page=$1
root=$2
[ -r "$page" ] || { echo "FAIL: no page $page"; exit 1; }
hopRe='^[A-Za-z0-9_./+-]+\.(h|cpp|sh|txt):[A-Za-z_~][A-Za-z0-9_:~]*$'
pathRe='^[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*(\.(h|cpp|sh|txt|md)|/)$'
# shellcheck disable=SC2016  # the backticks are the page's, not the shell's
spans=$(grep -oE '`[^`]+`' "$page" | tr -d '`' || true)
status=0
hops=0
paths=0
while IFS= read -r span; do
  if [[ $span =~ $hopRe ]]; then
    hops=$((hops + 1))
    file=$root/${span%%:*}
    function=${span#*:}
    if [ ! -f "$file" ]; then
      echo "FAIL: $span: no file ${span%%:*}"
      status=1
      continue
    fi
    grep -qE "(^|[^A-Za-z0-9_:])${function}\(" "$file" && continue
    name=${function##*::}
    found=0
    if grep -qE "(^|[^A-Za-z0-9_:~])${name}\(" "$file"; then
      found=1
      qualifiers=${function%"$name"}
      for class in ${qualifiers//::/ }; do
        grep -qw -- "$class" "$file" || found=0
      done
    fi
    if [ $found -eq 0 ]; then
      echo "FAIL: $span: ${span%%:*} has no $function"
      status=1
    fi
  elif [[ $span =~ $pathRe ]]; then
    paths=$((paths + 1))
    if [ ! -e "$root/$span" ]; then
      echo "FAIL: $span: no such file or folder"
      status=1
    fi
  fi
done <<<"$spans"
if [ $hops -eq 0 ]; then
  echo "FAIL: $page names no hop (PATH:FUNCTION)"
  exit 1
fi
[ $status -eq 0 ] && echo "ok: the $hops hops and $paths paths that $(basename "$page") names exist"
exit $status
