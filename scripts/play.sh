#!/usr/bin/env bash
# Sets up the machine, builds the player and runs the bundled example game: in a window when there
# is a display; otherwise offscreen, where the game saves a screenshot after 90 frames and ends,
# and this script says where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target tarvex example_games
game="$BUILD_DIR/examples/hello/data.win"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && "${SDL_VIDEODRIVER:-}" != offscreen ]]; then
  exec "$BUILD_DIR/tarvex" -game "$game" "$@"
fi
# No display: the save area goes into the build folder, so the picture's place is known.
saves="$(pwd)/$BUILD_DIR/play"
mkdir -p "$saves"
rm -f "$saves/hello/screenshot.png"
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" XDG_DATA_HOME="$saves" \
  TARVEX_EXAMPLE_SCREENSHOT=screenshot.png "$BUILD_DIR/tarvex" -game "$game" "$@" || status=$?
if [[ -f "$saves/hello/screenshot.png" ]]; then
  echo "No display: the example game ran offscreen; its screenshot is $saves/hello/screenshot.png"
else
  echo "No display: the example game ran offscreen but saved no screenshot (exit code $status)" >&2
  [[ $status -ne 0 ]] || status=1
fi
exit $status
