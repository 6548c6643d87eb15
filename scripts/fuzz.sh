#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# leak checks on) and runs each on its corpus for a given time. Exits non-zero when any target
# ends in a crash, a leak, a timeout or running out of memory; the finding is kept beside the
# target's log. New corpus entries a run finds are kept in the build folder (BUILD_DIR/corpus/NAME,
# read again by the next run beside tests/fuzz/corpus/NAME); a finding worth keeping goes into
# tests/fuzz/corpus/NAME by hand, where `ctest -L fuzz` replays it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   seconds per target (default 60); all targets by default
#   JOBS=2                                  targets run at once (default 2); builds use JOBS + 1
#   BUILD_DIR=build-fuzz                    build directory
# Per target: BUILD_DIR/fuzz-logs/NAME.log, the finding as BUILD_DIR/fuzz-logs/NAME-crash-...
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
SECONDS_PER_TARGET="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
JOBS="${JOBS:-2}"

bash scripts/deps.sh --fuzz || exit 1

all=$(sed -n 's/^ *tarvex_fuzz_target(\([A-Za-z0-9]*\).*/\1/p' tests/fuzz/CMakeLists.txt | tr 'A-Z' 'a-z' | sort -u)
targets="${*:-$all}"
for t in $targets; do
  grep -qx "$t" <<<"$all" || { echo "fuzz: no target $t (targets: $(echo $all))"; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVEX_FUZZ=ON -DTARVEX_SANITIZE=ON \
  -DTARVEX_TESTS=ON >/dev/null || exit 1
# The Ogg targets' seeds are the audio fixtures the build makes.
cmake --build "$BUILD_DIR" -j $((JOBS + 1)) --target audio_fixtures $(printf 'fuzz_%s ' $targets) || exit 1

logs="$root/$BUILD_DIR/fuzz-logs"
mkdir -p "$logs"
# Large requests the readers must refuse get null from the allocator, as from the C heap.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"
# Leaks of the system's libraries that no caller can free (tests/fuzz/lsan.supp says which).
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0"

# One target: its seeds are tests/fuzz/corpus/NAME (the Ogg targets': the fixtures and their findings), new entries
# go to BUILD_DIR/corpus/NAME. Prints one line: name, result, runs.
run_one() {
  local t="$1" seeds="$root/tests/fuzz/corpus/$1" kept="$root/$BUILD_DIR/corpus/$1" log="$logs/$1.log"
  [[ "$t" == ogg || "$t" == oggstream ]] && seeds="$root/$BUILD_DIR/fixtures/audio/corpus $root/tests/fuzz/corpus/$t"
  mkdir -p "$kept"
  rm -f "$logs/$t"-{crash,leak,timeout,oom,slow-unit}-*
  # shellcheck disable=SC2086 # the Ogg targets have two seed folders
  "$root/$BUILD_DIR/fuzz/fuzz_$t" "$kept" $seeds -max_total_time="$SECONDS_PER_TARGET" -timeout=30 \
    -rss_limit_mb=2560 -malloc_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$logs/$t-" >"$log" 2>&1
  local rc=$? runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [[ $rc -eq 0 ]]; then
    echo "$t ok ${runs:-?} runs"
  else
    local what
    what=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z -]+|runtime error|ALARM: working on the last Unit' "$log")
    echo "$t FAILED (exit $rc: ${what:-see log}) ${runs:-?} runs, log $log"
  fi
  return $rc
}
export -f run_one
export root BUILD_DIR SECONDS_PER_TARGET logs

echo "fuzz: $(wc -w <<<"$targets") targets, ${SECONDS_PER_TARGET} s each, $JOBS at a time"
summary="$logs/summary.txt"
printf '%s\n' $targets | xargs -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {} | tee "$summary"
if grep -q FAILED "$summary"; then
  echo "fuzz: FAILED"
  exit 1
fi
echo "fuzz: every target ran clean"
