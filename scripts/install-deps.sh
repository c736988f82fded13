#!/usr/bin/env bash
# Installs the Debian packages a set needs, when run as root and any is missing.
#   scripts/install-deps.sh [build]   what `make build` and `make demo` need (the default)
#   scripts/install-deps.sh test      that, and what only the tests and the package checks need
set -euo pipefail
build=(make cmake ninja-build g++ pkg-config nlohmann-json3-dev libpcap-dev liburing-dev libcli11-dev
       libcap-ng-dev libmnl-dev libsystemd-dev)
test=(clang libclang-rt-14-dev binutils libgtest-dev libgmock-dev libbenchmark-dev tshark iproute2 python3 systemd
      lintian dpkg-dev tcpdump python3-scapy cdpr mandoc man-db mmdebstrap systemd-container)
case "${1:-build}" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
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
