#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. Exits non-zero on any failure.
# Prints how long the build and the tests took, so that a slower build or test run shows.
#   TARVEX_SANITIZE=1 scripts/test.sh   builds with AddressSanitizer + UndefinedBehaviorSanitizer
#   BUILD_DIR=...                        build directory (default: build, or build-asan)
#   TARVEX_VM_REGISTER_FORM=0 scripts/test.sh   every test with the script machine's register form off
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
bash scripts/deps.sh

SANITIZE="${TARVEX_SANITIZE:-0}"
if [ "$SANITIZE" = "1" ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  SAN_FLAG=ON
  # The sanitizers' reports name source lines.
  DEBUG_INFO=ON
else
  BUILD_DIR="${BUILD_DIR:-build}"
  SAN_FLAG=OFF
  # Built to be tested, not debugged: no debug information (a third of the compile time).
  DEBUG_INFO=OFF
fi

# Tests that start the player run headless.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

build_start=$SECONDS
cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVEX_SANITIZE="$SAN_FLAG" -DTARVEX_DEBUG_INFO="$DEBUG_INFO" \
  -DTARVEX_TESTS=ON
cmake --build "$BUILD_DIR"
build_time=$((SECONDS - build_start))

# Each unit-test executable runs whole in one process (label "whole"): a test
# that leaves state behind which trips a later one fails there,
# and the output names the test that crashed or hung. The same tests registered one per process
# (label "single", for `ctest -R` while working on one) are left out here: they would run every
# test a second time.
test_start=$SECONDS
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 120 -LE '^single$' || status=$?
# The script machine's register form is on by default; the machine's own tests and every game run
# again with it off, so that the stack code it stands in for keeps giving the same where games see it.
if [ "${TARVEX_VM_REGISTER_FORM:-1}" != "0" ]; then
  TARVEX_VM_REGISTER_FORM=0 ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 120 \
    -L '^(vm|games)$' -LE '^single$' || status=$?
fi
test_time=$((SECONDS - test_start))

echo "scripts/test.sh on $(nproc) cores: build ${build_time} s, tests ${test_time} s," \
  "all $((SECONDS - start)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
exit $status
