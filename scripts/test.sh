#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, integration,
# e2e, desktop) plus a short fuzz pass over the parsers of outside bytes and
# the browser build's tests (KARVOTH_SKIP_WEB=1 leaves those out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
# The relay faces the network: its tests and fuzz targets also run under
# AddressSanitizer and UBSan.
bash scripts/relay-sanitize.sh
if [[ -f scripts/fuzz.sh && -z "${KARVOTH_SKIP_FUZZ:-}" ]]; then
  bash scripts/fuzz.sh
fi
# The browser build and its tests in headless Chromium (the dependency
# cache outside the tree makes this quick after the first run).
if [[ -z "${KARVOTH_SKIP_WEB:-}" ]]; then
  bash scripts/web.sh --test
fi
# Last, so its summary closes the output.
ctest --preset release -j "$(nproc)" "$@"
