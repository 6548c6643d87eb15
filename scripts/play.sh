#!/usr/bin/env bash
# Sets up the machine, builds the player and runs it on the bundled example game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target tarvex example_games
exec "$BUILD_DIR/tarvex" -game "$BUILD_DIR/examples/hello/data.win" "$@"
