#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# tools need, when any is missing. Silent when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev
  libc++-14-dev libc++abi-14-dev
  libsimdjson-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev libbrotli-dev libzstd-dev libmimalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libcli11-dev
  liblua5.4-dev libcairo2-dev libdw-dev
)
# Node.js runs the third-party readers the motion exports are tested with
# (Tests/Tools/Readers, installed by scripts/install-readers.sh); a node and
# npm already on the PATH will do.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
