#!/usr/bin/env bash
# Shows that every reader of untrusted bytes is reached by its fuzz target: replays each target
# named in tests/fuzz/readers.txt over its seeds (and the entries a fuzzing run kept) once, with
# libFuzzer's coverage printout, and fails naming each reader no input entered.
#   scripts/fuzz_coverage.sh [TARGET...]   all targets of the table by default
#   BUILD_DIR=build-fuzz                   the build of scripts/fuzz.sh (built here when missing)
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
table="$root/tests/fuzz/readers.txt"

targets="${*:-$(grep -v '^#' "$table" | awk 'NF { print $1 }' | sort -u)}"
if [[ ! -d "$BUILD_DIR" ]]; then
  bash scripts/deps.sh --fuzz || exit 1
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVEX_FUZZ=ON -DTARVEX_SANITIZE=ON \
    -DTARVEX_TESTS=ON >/dev/null || exit 1
fi
cmake --build "$BUILD_DIR" --target audio_fixtures $(printf 'fuzz_%s ' $targets) >/dev/null || exit 1

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=0"
status=0
for t in $targets; do
  seeds=("$root/tests/fuzz/corpus/$t")
  [[ "$t" == ogg || "$t" == oggstream ]] && seeds+=("$root/$BUILD_DIR/fixtures/audio/corpus")
  [[ -d "$root/$BUILD_DIR/corpus/$t" ]] && seeds+=("$root/$BUILD_DIR/corpus/$t")
  # -runs=0: only the seeds run; the printout lists every function entered (COVERED_FUNC) with
  # its demangled name; below, anonymous namespaces, ABI tags (a function returning std::string
  # is "Name[abi:cxx11]"), arguments and return types are cut off.
  entered=$("$root/$BUILD_DIR/fuzz/fuzz_$t" -runs=0 -print_coverage=1 "${seeds[@]}" 2>&1 |
    sed -n 's/^COVERED_FUNC: hits: [0-9]* edges: [0-9]*\/[0-9]* \(.*\) [^ ]*:[0-9]*$/\1/p' |
    sed 's/(anonymous namespace):://g; s/\[abi:[^]]*\]//g; s/(.*$//; s/^.* \([^ ]*\)$/\1/')
  while read -r target pattern; do
    [[ "$target" == "$t" ]] || continue
    if grep -Eq -- "$pattern" <<<"$entered"; then
      echo "reached      $t  $pattern"
    else
      echo "NOT REACHED  $t  $pattern"
      status=1
    fi
  done < <(grep -v '^#' "$table" | awk 'NF')
done
[[ $status -eq 0 ]] && echo "fuzz coverage: every reader reached" || echo "fuzz coverage: FAILED"
exit $status
