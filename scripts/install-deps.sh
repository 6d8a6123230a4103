#!/bin/bash
# Installs the Debian packages that building and testing need, skipping those
# already installed (apt-get update runs only when something is missing).
# Runs apt-get as root, or through sudo.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev googletest
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 xvfb xauth xdotool openbox imagemagick
  zstd xz-utils bzip2
  zlib1g-dev libzstd-dev liblzma-dev libbz2-dev libz-mingw-w64-dev
  nsis  # bench/installers.sh compares our installers with NSIS's
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
