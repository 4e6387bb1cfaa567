#!/usr/bin/env bash
# Builds the relay and its tests under AddressSanitizer and UBSan in a tree of
# their own (build/relay-asan, only the relay targets, through ccache) and runs
# them; then replays the relay fuzz targets (built with the same sanitizers
# by the fuzz preset) over their committed corpus. Any sanitizer report fails
# the run.
#   KARVOTH_RELAY_ASAN_JOBS  build jobs (default: every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${KARVOTH_RELAY_ASAN_JOBS:-$(nproc)}"
tree=build/relay-asan
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

if [[ ! -f "$tree/build.ninja" ]]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKARVOTH_BUILD_BENCH=OFF -DKARVOTH_BUILD_DESKTOP=OFF >/dev/null
fi
cmake --build "$tree" -j "$jobs" --target karvoth_tests_relay karvoth-relay

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
echo "relay-asan: relay tests under ASan+UBSan"
"$tree/tests/karvoth_tests_relay" --gtest_brief=1
echo "relay-asan: relay tests with 4 event loops"
KARVOTH_RELAY_TEST_THREADS=4 "$tree/tests/karvoth_tests_relay" --gtest_brief=1
echo "relay-asan: relay tests with 4 busy-polling event loops"
KARVOTH_RELAY_TEST_THREADS=4 KARVOTH_RELAY_TEST_BUSY_POLL=200 "$tree/tests/karvoth_tests_relay" --gtest_brief=1
echo "relay-asan: relay tests with 4 event loops sending through io_uring"
KARVOTH_RELAY_TEST_THREADS=4 KARVOTH_RELAY_TEST_IO_URING=1 "$tree/tests/karvoth_tests_relay" --gtest_brief=1

# The fuzz targets only replay their corpus here (fast); scripts/fuzz.sh
# does the timed fuzzing.
if command -v clang++-14 >/dev/null; then
  if [[ ! -f build/fuzz/build.ninja ]]; then
    cmake --preset fuzz >/dev/null
  fi
  cmake --build --preset fuzz -j "$jobs" --target fuzz_relay_requests fuzz_relay_server fuzz_ws_framing fuzz_directory_records
  for t in fuzz_relay_requests fuzz_relay_server fuzz_ws_framing fuzz_directory_records; do
    echo "relay-asan: $t over its corpus"
    "build/fuzz/fuzz/$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -max_len=24000 "fuzz/corpus/$t" \
      > "build/fuzz/$t.replay.log" 2>&1 || { tail -n 40 "build/fuzz/$t.replay.log"; exit 1; }
  done
else
  echo "relay-asan: clang++-14 missing, relay fuzz targets not replayed" >&2
  exit 1
fi
echo "relay-asan: clean"
