#!/usr/bin/env bash
# Builds and runs every benchmark of bench/ and prints their figures. The VM benchmark measures
# Lua 5.4 in the same run (Debian lua5.4, installed by deps.sh --bench) and prints, per program,
# our time, Lua's, the ratio ours/Lua and the geometric mean of the ratios.
# Usage: scripts/bench.sh [BUILD_DIR] [-- bench_vm options, e.g. --reps 7 --only fib]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
[[ $# -gt 0 ]] && shift
[[ "${1:-}" == "--" ]] && shift

# The references (Lua 5.4, LÖVE 11, Box2D's dynamic tree, OpenAL Soft, Cal3D, Godot 3) come from Debian.
had_references=0
[[ -f /usr/include/box2d/b2_dynamic_tree.h && -f /usr/include/cal3d/cal3d.h ]] && had_references=1
bash "$root/scripts/deps.sh" --bench
# A build tree configured without Box2D or Cal3D learns of them on the next configure.
if [[ $had_references -eq 0 && -f "$build/CMakeCache.txt" ]]; then cmake "$build" >/dev/null; fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Every bench_ target, wherever its add_executable stands (some sit indented inside if() blocks for
# an optional reference); those whose condition failed in this build tree are left out, with a note.
targets=""
for t in $(sed -n 's/^[[:space:]]*add_executable(\(bench_[A-Za-z0-9_]*\).*/\1/p' "$root/bench/CMakeLists.txt"); do
  if grep -qs -e "^build $t:" "$build/build.ninja" || grep -qs -e "^$t:" "$build/Makefile"; then
    targets="$targets $t"
  else
    echo "bench.sh: $t is not configured in $build (its reference library is missing), skipped" >&2
  fi
done
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
status=0
for t in $targets; do
  echo
  echo "== $t"
  if [[ "$t" == bench_gc_soak || "$t" == bench_load ]]; then
    # The last two CPUs: the main thread and the collector thread (or the player's threads)
    # each get one, and Lua and the reference reads run there too.
    pin=()
    if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$(( $(nproc) - 2 ))-$(( $(nproc) - 1 ))"); fi
    "${pin[@]}" "$build/bench/$t" || status=1
  elif [[ "$t" == bench_particles || "$t" == bench_sequences ]]; then
    # Both sides (ours, then LÖVE or Godot in a child process, in turns) on one CPU: Godot's
    # side is timed in wall-clock time, which then stands for its CPU time.
    pin=()
    if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$(( $(nproc) - 1 ))"); fi
    "${pin[@]}" "$build/bench/$t" || status=1
  elif [[ "$t" == bench_vm ]]; then
    # Both sides on one CPU: the figures move less with the machine's load. The two sides take
    # turns three times, each keeping its best, so a slow spell of the machine falls on both
    # (options given after `--` come later and win).
    pin=()
    if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$(( $(nproc) - 1 ))"); fi
    "${pin[@]}" "$build/bench/$t" --lua lua5.4 --rounds 3 --reps 2 "$@" || status=1
  else
    "$build/bench/$t" || status=1
  fi
done
exit $status
