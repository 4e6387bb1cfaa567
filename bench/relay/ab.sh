#!/usr/bin/env bash
# Per-core A/B of two relay binaries in one run: each round runs A then B
# (then B then A, so neither always goes first), one event loop pinned to
# one core and the load generator on others, stepping the load up. Prints
# each run's knee (most players at p99 < 5 ms), its CPU per 1000 players at
# the reference step, and the load average; then the medians. Not part of CI.
#   ab.sh A_RELAY B_RELAY [extra relay flags...]
# Environment:
#   KARVOTH_AB_ROUNDS       rounds (default 4)
#   KARVOTH_AB_RELAY_CPU    core for the relay (default 11)
#   KARVOTH_AB_GEN_CPUS     cores for the generator (default 12-14)
#   KARVOTH_AB_STEPS        players per step (default 1500:3500:250)
#   KARVOTH_AB_REF          the step whose CPU per 1000 players is compared (default 2000)
#   KARVOTH_AB_STOP_AFTER   steps in a row at p99 >= 5 ms before a run stops (default 3; raise it on
#                           a busy machine to compare CPU per player at every step)
#   KARVOTH_AB_LOCK         file to flock around each run (default /work/coord/bench.lock; empty: none)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
load="${KARVOTH_BUILD_DIR:-$root/build/release}/bench/karvoth-relay-load"
a="${1:?A relay binary}"
b="${2:?B relay binary}"
shift 2
rounds="${KARVOTH_AB_ROUNDS:-4}"
relay_cpu="${KARVOTH_AB_RELAY_CPU:-11}"
gen_cpus="${KARVOTH_AB_GEN_CPUS:-12-14}"
steps="${KARVOTH_AB_STEPS:-1500:3500:250}"
ref="${KARVOTH_AB_REF:-2000}"
lock="${KARVOTH_AB_LOCK:-/work/coord/bench.lock}"
gen_threads=$(( $(taskset -c "$gen_cpus" nproc) ))

run() {  # binary -> "knee cpu_at_ref load1"
  local out
  local cmd=(taskset -c "$gen_cpus" "$load" --relay "$1" --relay-cpus "$relay_cpu" --relay-threads 1
             --threads "$gen_threads" --steps "$steps" --warmup 1.5 --measure 3 --max-seconds 150
             --stop-above-p99 "${KARVOTH_AB_STOP_P99:-20}" --stop-after-failures "${KARVOTH_AB_STOP_AFTER:-3}")
  if [[ -n "$lock" ]]; then out="$(flock "$lock" "${cmd[@]}" 2>/dev/null)"; else out="$("${cmd[@]}" 2>/dev/null)"; fi
  local knee cpu load1
  knee="$(grep -Eo 'largest load held with p99 < 5 ms( over TCP)?: [0-9]*' <<<"$out" | grep -o '[0-9]*$' || echo 0)"
  # CPU per 1000 players, and the relay's CPU microseconds per delivered
  # message (which a starved generator does not flatter).
  cpu="$(awk -v ref="$ref" '$1 == ref {print $(NF-4)}' <<<"$out" | head -1)"
  us="$(awk -v ref="$ref" '$1 == ref {c=$8; sub("%","",c); if ($4 > 0) printf "%.2f", c / 100 / $4 * 1e6}' <<<"$out" | head -1)"
  load1="$(cut -d' ' -f1 /proc/loadavg)"
  echo "${knee:-0} ${cpu:-?} ${us:-?} $load1"
}

declare -a ka kb ca cb ua ub
for ((r = 1; r <= rounds; r++)); do
  if (( r % 2 )); then order=(A B); else order=(B A); fi
  for side in "${order[@]}"; do
    bin="$a"; [[ "$side" == B ]] && bin="$b"
    read -r knee cpu us load1 < <(run "$bin")
    echo "round $r $side: players at p99<5ms=$knee cpu/1000 at $ref=$cpu us/delivered=$us load=$load1"
    if [[ "$side" == A ]]; then ka+=("$knee"); ca+=("${cpu%\%}"); ua+=("$us"); else kb+=("$knee"); cb+=("${cpu%\%}"); ub+=("$us"); fi
  done
done
median() { printf '%s\n' "$@" | grep -v '?' | sort -n | awk '{v[NR]=$1} END {if (NR==0) print "?"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
echo "A $a: knee median $(median "${ka[@]}") (${ka[*]}), cpu/1000 at $ref median $(median "${ca[@]}")% (${ca[*]}), us/delivered median $(median "${ua[@]}") (${ua[*]})"
echo "B $b: knee median $(median "${kb[@]}") (${kb[*]}), cpu/1000 at $ref median $(median "${cb[@]}")% (${cb[*]}), us/delivered median $(median "${ub[@]}") (${ub[*]})"
uptime
