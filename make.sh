#!/usr/bin/env bash
# Installs what the build needs (as root, on Debian), then runs `make` with the given targets.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
exec make "$@"
