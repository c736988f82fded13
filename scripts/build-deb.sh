#!/usr/bin/env bash
# Builds the Debian package cdpd_VERSION_ARCH.deb into BUILD-DIR: a build for /usr with only
# Debian's hardening flags, packaged by CPack.
set -euo pipefail
build=${1:-build-deb}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
flags() { dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DCDP_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs" --target cdpd cdpagent cdpd-docs
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/cdpd_*.deb
