#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root and any is missing.
set -euo pipefail
packages=(make cmake ninja-build g++ clang binutils libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          libpcap-dev liburing-dev libcli11-dev libmnl-dev pkg-config tshark iproute2 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
