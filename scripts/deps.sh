#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config libgtest-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev xvfb xauth
  libpng-dev libjpeg-dev libgif-dev libfreetype-dev libpcre2-dev libjson-c-dev
  libvorbisidec-dev libogg-dev libzip-dev zipcmp zipmerge ziptool libbox2d-dev
  libcurl4-openssl-dev libutf8proc-dev zlib1g-dev python3 python3-websockets vorbis-tools
  openssl
  fonts-dejavu-core libvkd3d-dev libspirv-cross-c-shared-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
