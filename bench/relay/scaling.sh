#!/usr/bin/env bash
# The relay's scaling run: the real karvoth-relay as its own process with
# 1, 2, 4 and 8 event loops in turn, pinned to cores of its own, driven by
# generator processes pinned to other cores (karvoth-relay-load), on
# loopback and bounded in time. Prints each run's steps, then a table: the
# most players held at p99 < 5 ms, the relay's CPU per 1000 players there,
# and the 1-minute load average at the end of each run. Not part of CI.
#
# Settings (environment):
#   KARVOTH_SCALING_LOOPS           loop counts to run (default "1 2 4 8")
#   KARVOTH_SCALING_RELAY_CPUS      cores for the relay; N loops get the first N of
#                                   them (default 0-7)
#   KARVOTH_SCALING_GEN_CPUS        cores for the generators (default: every core
#                                   after the relay's last)
#   KARVOTH_SCALING_PROCS           generator processes (default: one per generator core)
#   KARVOTH_SCALING_THREADS         client threads per generator process (default 4: on this
#                                   VM a core that goes idle wakes slowly, and one thread per
#                                   core added milliseconds to the latency it measured)
#   KARVOTH_SCALING_STEPS           players per step for ONE loop; N loops run N times
#                                   each (default 500,1000,1500:3500:250; a:b:s is a to
#                                   b by s)
#   KARVOTH_RELAY_SCALING_STEPS     players per step for every loop count, unscaled
#                                   (overrides KARVOTH_SCALING_STEPS)
#   KARVOTH_SCALING_WARMUP          seconds of warm-up per step (default 1.5)
#   KARVOTH_SCALING_MEASURE         measured seconds per step (default 3)
#   KARVOTH_SCALING_MAX_SECONDS     bound per loop count (default 120)
#   KARVOTH_SCALING_POLL_US         generator threads look at their sockets every N us
#                                   instead of being woken per delivery (default 500; 0:
#                                   woken per delivery, whose wake-ups the relay's sends pay
#                                   for on loopback)
#   KARVOTH_SCALING_EXTRA           more karvoth-relay-load flags, e.g. "--tcp-congestion cubic"
# The relay's own settings pass through the environment (KARVOTH_RELAY_BUSY_POLL=100,
# KARVOTH_RELAY_IO_URING=on, ...); --threads and --listen are set by the run.
# Example, on a partition of four cores:
#   KARVOTH_SCALING_LOOPS="1 2" KARVOTH_SCALING_RELAY_CPUS=11-12 KARVOTH_SCALING_GEN_CPUS=13-14 \
#     bench/relay/scaling.sh
set -euo pipefail
# shellcheck source=bench/relay/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ncpu="$(nproc --all)"
loops_list="${KARVOTH_SCALING_LOOPS:-1 2 4 8}"
read -ra relay_pool <<<"$(expand "${KARVOTH_SCALING_RELAY_CPUS:-0-7}")"
if [[ -n "${KARVOTH_SCALING_GEN_CPUS:-}" ]]; then
  read -ra gen_cpus <<<"$(expand "$KARVOTH_SCALING_GEN_CPUS")"
else
  last="${relay_pool[-1]}"
  gen_cpus=()
  for ((c = last + 1; c < ncpu; c++)); do gen_cpus+=("$c"); done
fi
((${#gen_cpus[@]} > 0)) || { echo "scaling.sh: no cores left for the generators" >&2; exit 1; }
for c in "${gen_cpus[@]}"; do
  for r in "${relay_pool[@]}"; do
    [[ "$c" == "$r" ]] && { echo "scaling.sh: core $c is in both the relay's and the generators' lists" >&2; exit 1; }
  done
done
procs="${KARVOTH_SCALING_PROCS:-${#gen_cpus[@]}}"
threads="${KARVOTH_SCALING_THREADS:-4}"
base_steps="${KARVOTH_SCALING_STEPS:-500,1000,1500:3500:250}"
warmup="${KARVOTH_SCALING_WARMUP:-1.5}"
measure="${KARVOTH_SCALING_MEASURE:-3}"
max_seconds="${KARVOTH_SCALING_MAX_SECONDS:-120}"
poll_us="${KARVOTH_SCALING_POLL_US:-500}"
read -ra extra <<<"${KARVOTH_SCALING_EXTRA:-}"

# Every number of a step list times n ("1500:3500:250" -> "3000:7000:500" for 2).
scale_steps() {
  local n="$1" out=() item
  IFS=',' read -ra items <<<"$2"
  for item in "${items[@]}"; do
    IFS=':' read -ra f <<<"$item"
    local scaled=()
    for v in "${f[@]}"; do scaled+=("$((v * n))"); done
    out+=("$(IFS=':'; echo "${scaled[*]}")")
  done
  join "${out[@]}"
}

say_load start
others_on_cores "$(join "${relay_pool[@]}" "${gen_cpus[@]}")"
relay_env="$(env | grep '^KARVOTH_RELAY_' | grep -v '^KARVOTH_RELAY_SCALING_' | sort | tr '\n' ' ' || true)"
echo "relay settings from the environment: ${relay_env:-none (its defaults)}"
echo "machine: $ncpu cores; relay cores from $(join "${relay_pool[@]}"); generators: $procs process(es) x $threads thread(s) on cores $(join "${gen_cpus[@]}"), looking at their sockets every ${poll_us} us (0: woken per delivery)"
rows=()
for loops in $loops_list; do
  if ((loops <= ${#relay_pool[@]})); then
    relay_cpus="$(join "${relay_pool[@]:0:loops}")"
  else
    relay_cpus="$(join "${relay_pool[@]}")"
    echo "note: $loops loops share the ${#relay_pool[@]} relay core(s) $relay_cpus"
  fi
  steps="${KARVOTH_RELAY_SCALING_STEPS:-$(scale_steps "$loops" "$base_steps")}"
  echo "== $loops relay loop(s) on cores $relay_cpus; steps $steps"
  set +e
  out="$("$load" --relay "$relay" --relay-threads "$loops" --relay-cpus "$relay_cpus" \
    --procs "$procs" --threads "$threads" --poll-us "$poll_us" --gen-cpus "$(join "${gen_cpus[@]}")" \
    --steps "$steps" --warmup "$warmup" --measure "$measure" --max-seconds "$max_seconds" \
    --stop-above-p99 20 --stop-after-failures 3 "${extra[@]}" 2> >(quiet))"
  status=$?
  set -e
  echo "$out"
  read_held "$out"
  if [[ -z "$held" || $status -ne 0 ]]; then
    echo "scaling.sh: the run with $loops loop(s) failed (status $status)" >&2
  fi
  load1="$(sed -nE 's/.*load average ([0-9.]+) .*/\1/p' <<<"$held")"
  [[ "$held" == *"capped by the relay's open-file limit"* ]] && players="$players (at its file limit)"
  rows+=("$loops|$relay_cpus|${players:-?}|${per1000:-?}|${load1:-?}|$status")
done

say_load end
echo
echo "| loops | relay cores | most players held at p99 < 5 ms | relay CPU per 1000 players | 1-min load at end | exit |"
echo "|---|---|---|---|---|---|"
first=""
for row in "${rows[@]}"; do
  IFS='|' read -r l c p u a s <<<"$row"
  echo "| $l | $c | $p | $u% of a core | $a | $s |"
  [[ -z "$first" && "$l" == 1 ]] && first="$p"
done
if [[ -n "$first" && "$first" != "?" && "$first" -gt 0 ]]; then
  for row in "${rows[@]}"; do
    IFS='|' read -r l c p u a s <<<"$row"
    [[ "$l" != 1 && "$p" != "?" ]] && awk -v l="$l" -v p="$p" -v f="$first" \
      'BEGIN { printf "%s loops hold %.2fx what 1 loop holds\n", l, p / f }'
  done
fi
