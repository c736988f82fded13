#!/usr/bin/env bash
# The man page as readers get it: no warning from mandoc's lint or from groff, and the texts that
# need escaping in roff (JSON's quotes, the options' dashes) come out as written.
set -euo pipefail
page=${1:?usage: man.sh PAGE}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v mandoc >/dev/null || { echo "SKIP: mandoc not found (Debian package mandoc)"; exit 77; }
command -v man >/dev/null || { echo "SKIP: man not found (Debian package man-db)"; exit 77; }

lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -T lint: $lint"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -l "$page" 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "man --warnings: $warnings"

text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
for want in '{"hostname": TEXT, "domainName": TEXT}' '{"at": SECONDS, "state": {...}}' \
            "CDPD_OPTS=\"--interfaces eno*,!eno9 --software 'Acme OS 2.4'\"" \
            '--software "Acme OS 2.4-rc1" is announced as Acme OS 2.4' \
            'cdpd status [--json] [--watch] [--control PATH]' '/etc/default/cdpd' 'Live kernel' 'State file'; do
  grep -qF -- "$want" <<<"$text" || fail "the rendered page does not say: $want"
done
for section in SYNOPSIS OPTIONS COMMANDS SERVICE 'STATE FILE' 'EXIT STATUS' FILES; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
echo "$page: lint clean, quotes and dashes rendered"
