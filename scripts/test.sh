#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. Exits non-zero on any failure.
#   TARVEX_SANITIZE=1 scripts/test.sh   builds with AddressSanitizer + UndefinedBehaviorSanitizer
#   BUILD_DIR=...                        build directory (default: build, or build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

SANITIZE="${TARVEX_SANITIZE:-0}"
if [ "$SANITIZE" = "1" ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  SAN_FLAG=ON
else
  BUILD_DIR="${BUILD_DIR:-build}"
  SAN_FLAG=OFF
fi

# Tests that start the player run headless.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVEX_SANITIZE="$SAN_FLAG" -DTARVEX_TESTS=ON
cmake --build "$BUILD_DIR"
# Every test in a process of its own, and each unit-test executable once more whole in one process
# (label "whole"): a test that leaves state behind for the next one fails there.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 120
