#!/usr/bin/env bash
# Builds the player and its tests with ThreadSanitizer (build-tsan) and runs what exercises the
# threads: the platform, runtime and VM tests (the allocator's per-thread caches, the collector
# thread and its hand-over among them), every VM benchmark program's answer, the collector soak at
# two sizes with paced frames (the collector thread frees while scripts allocate) and the example
# game offscreen. Exits non-zero on any failure or report. About 15 minutes on a loaded machine.
#   TARVEX_TSAN_GAMES=1 scripts/tsan.sh   also runs every game test (about 7 minutes more)
#   BUILD_DIR=...                         build directory (default: build-tsan)
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
BUILD_DIR="${BUILD_DIR:-build-tsan}"
JOBS="${JOBS:-3}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVEX_TSAN=ON -DTARVEX_TESTS=ON >/dev/null || exit 1
ninja -C "$BUILD_DIR" -j "$JOBS" || exit 1

logs="$root/$BUILD_DIR/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
# The out-of-memory tests ask for blocks no allocator can give: the detector's allocator then
# answers null as the C heap does, instead of ending the process.
export TSAN_OPTIONS="log_path=$logs/report second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$root/scripts/tsan.supp"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
status=0
step() {
    echo "== $*"
    "$@" || { echo "FAILED: $*"; status=1; }
}

labels="platform|runtime|vm"
[[ "${TARVEX_TSAN_GAMES:-0}" == 1 ]] && labels="$labels|games"
# bench_vm_results is run below without ctest's time limit (instrumented, it takes minutes).
step ctest --test-dir "$BUILD_DIR" -j "$JOBS" --timeout 900 -L "$labels" -E '^bench_vm_results$' --output-on-failure
step "$BUILD_DIR/bench/bench_vm" --check
step "$BUILD_DIR/bench/bench_gc_soak" --sizes 20000,200000 --frames 300 --fps 30
saves="$root/$BUILD_DIR/tsan-play"
mkdir -p "$saves"
step env XDG_DATA_HOME="$saves" TARVEX_EXAMPLE_SCREENSHOT=screenshot.png \
    "$BUILD_DIR/tarvex" -game "$BUILD_DIR/examples/hello/data.win"

reports=$(cat "$logs"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
if [[ "$reports" != 0 ]]; then
    echo "ThreadSanitizer: $reports report(s) in $logs:"
    grep -h '^SUMMARY: ThreadSanitizer' "$logs"/report.* | sort | uniq -c
    status=1
else
    echo "ThreadSanitizer: no report"
fi
exit $status
