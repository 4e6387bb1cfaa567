#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (the "fuzz" preset) and runs each
# for a short fixed time over its committed seed corpus. A crash, a sanitizer
# report or a hang fails the run; the failing input is kept under
# build/fuzz/artifacts/. New inputs found go to a scratch folder, so the
# committed corpus stays small.
#   KARVOTH_FUZZ_SECONDS  seconds per target (default 15)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${KARVOTH_FUZZ_SECONDS:-15}"
targets=(fuzz_relay_requests fuzz_client_messages fuzz_relay_server fuzz_ws_framing fuzz_directory_records
  fuzz_settings_store fuzz_level_map fuzz_relay_client fuzz_game_dispatch fuzz_voice_payload)

if [[ ! -f build/fuzz/build.ninja ]]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

mkdir -p build/fuzz/artifacts
failed=()
for t in "${targets[@]}"; do
  scratch="$(mktemp -d)"
  echo "fuzz: $t for ${seconds}s"
  if ! "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=24000 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" \
      "$scratch" "fuzz/corpus/$t" > "build/fuzz/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "build/fuzz/$t.log"
  else
    grep -E "^Done|stat::number_of_executed_units" "build/fuzz/$t.log" || true
  fi
  rm -rf "$scratch"
done
if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} (inputs in build/fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets clean"
