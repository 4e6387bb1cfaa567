#!/usr/bin/env bash
# The relay's scaling run: the load generator against 1, 2, 4 and 8 event
# loops in turn, on loopback, bounded in time; prints each run's steps and a
# summary (players held at p99 < 5 ms, relay CPU per 1000 players, load
# average at the end of the run). Not part of CI.
#   KARVOTH_RELAY_SCALING_STEPS  players per step (default below)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
load="$root/build/release/bench/karvoth-relay-load"
steps="${KARVOTH_RELAY_SCALING_STEPS:-250,500,750,1000,1500,2000,3000,4000,6000,8000,9000}"
summary=()
for loops in 1 2 4 8; do
  echo "== $loops relay loop(s)"
  out="$("$load" --relay-threads "$loops" --steps "$steps" --warmup 1 --measure 2 --max-seconds 150 \
    --stop-above-p99 20 --threads 6)"
  echo "$out"
  summary+=("$(grep '^largest load held' <<<"$out")")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
