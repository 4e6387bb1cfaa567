#!/usr/bin/env bash
# Installs what is missing, builds and starts the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
exec build/release/apps/karvoth/karvoth "$@"
