#!/usr/bin/env bash
# Runs `make` with the given targets; each target installs what it needs first (as root, on
# Debian: scripts/install-deps.sh), once.
set -euo pipefail
cd "$(dirname "$0")"
exec make "$@"
