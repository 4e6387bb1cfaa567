#!/usr/bin/env bash
# Installs what is missing, builds the game (only its own program: tests,
# benchmarks and fuzzers are built by scripts/test.sh) and starts it. Extra
# arguments go to the game (see `karvoth --help`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
log="$(mktemp -t karvoth-build-XXXXXX.log)"
echo "play: building the game (log: $log)..."
if ! bash scripts/build.sh --target karvoth >"$log" 2>&1; then
  tail -40 "$log"
  echo "play: the build failed; the whole log is in $log" >&2
  exit 1
fi
game=build/release/apps/karvoth/karvoth
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "$*" != *--headless* ]]; then
  echo "play: no display found; the playtest bot plays Level1 headless instead."
  echo "play: on a desktop session this command opens the game window."
  report="$(mktemp -t karvoth-bot-XXXXXX.json)"
  # The progress lines (stderr, engine log lines left out) come as they happen
  # and before the bot's summary line (stdout), not after it.
  set +e
  { "$game" --headless --in-memory-settings --bot --scene Level1 --progress --report "$report" "$@" \
      2>&1 1>&3 3>&- | grep --line-buffered -v '^\[karvoth\]' >&2; } 3>&1
  status=${PIPESTATUS[0]}
  set -e
  echo "play: the bot's full report is in $report"
  exit "$status"
fi
exec "$game" "$@"
