#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is missing.
# `deps.sh --bench` also installs the benchmarks' references (scripts/bench.sh calls it so);
# `deps.sh --fuzz` the clang toolchain of the libFuzzer build (scripts/fuzz.sh calls it so).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config libgtest-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev xvfb xauth
  libpng-dev libjpeg-dev libgif-dev libfreetype-dev libpcre2-dev libjson-c-dev
  libvorbisidec-dev libogg-dev libzip-dev zipcmp zipmerge ziptool libbox2d-dev
  libcurl4-openssl-dev libutf8proc-dev zlib1g-dev python3 python3-websockets vorbis-tools
  openssl universal-ctags
  fonts-dejavu-core libvkd3d-dev libspirv-cross-c-shared-dev
)

# The references the benchmarks measure against, never needed by the build or the tests: Lua 5.4
# (bench_vm), LÖVE 11 (bench_particles, bench_draw), OpenAL Soft (bench_mixer), Cal3D
# (bench_skeleton) and Godot 3's headless server build (bench_sequences).
BENCH_PACKAGES=(lua5.4 love libopenal-dev libcal3d12-dev godot3-server)
if [[ "${1:-}" == "--bench" ]]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi
# The libFuzzer build (scripts/fuzz.sh): clang, its fuzzer and sanitizer runtimes, and the
# symbolizer of the sanitizers' reports (llvm).
FUZZ_PACKAGES=(clang libclang-rt-dev llvm)
if [[ "${1:-}" == "--fuzz" ]]; then PACKAGES+=("${FUZZ_PACKAGES[@]}"); fi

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
