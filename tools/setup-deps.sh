#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev liberfa-dev libcairo2-dev
          libfreetype-dev fonts-dejavu-core libcli11-dev gnuplot-nox
          libtomlplusplus-dev libssl-dev parallel slurm-wlm munge)
# vantor-sim serve and its page: Beast/Asio, JSON, Node for the bundle, Chromium and the
# Python client for the tests.
packages+=(libboost-dev nlohmann-json3-dev nodejs chromium python3-websockets)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# The format check of CI.
packages+=(clang-format)
# The modules in the real simulator: its build from the kit (MinGW-w64, ninja) and Wine to run it.
packages+=(g++-mingw-w64-x86-64-posix wine wine64 ninja-build xz-utils)
[ "${VANTOR_WITH_CLANG:-0}" = 1 ] && packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
