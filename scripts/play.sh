#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Extra arguments go to
# the game (see `karvoth --help`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
game=build/release/apps/karvoth/karvoth
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "$*" != *--headless* ]]; then
  echo "play: no display found; running the game headless for 10 s of game time."
  echo "play: on a desktop session this command opens the game window."
  exec "$game" --headless --seconds 10 "$@"
fi
exec "$game" "$@"
