#!/usr/bin/env bash
# The relay's players per core over a real link against loopback, in one
# run: the real karvoth-relay with one event loop pinned to one core, driven
# by karvoth-relay-load generator processes pinned to other cores, first on
# loopback, then with the relay and the generators on two test hosts of a
# lab (network namespaces joined by veth and a bridge, scripts/netlab.sh),
# interleaved round by round so both see the same machine. Prints each
# step, then a table of the most players held at p99 < 5 ms and the relay's
# CPU per 1000 players, with the load average. Needs root (namespaces). Not
# part of CI; take `flock /work/coord/bench.lock` around it on a shared machine.
#
# Settings (environment):
#   KARVOTH_LINKS_RELAY_CPU    the relay's core (default 11)
#   KARVOTH_LINKS_GEN_CPUS     the generators' cores (default 12-14)
#   KARVOTH_LINKS_ROUNDS       rounds of loopback then veth (default 2)
#   KARVOTH_LINKS_STEPS        players per step (default 1000,1500:4000:250)
#   KARVOTH_LINKS_WARMUP, KARVOTH_LINKS_MEASURE   seconds per step (default 1.5, 3)
#   KARVOTH_LINKS_MAX_SECONDS  bound on each run (default 150)
set -euo pipefail
# shellcheck source=bench/relay/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
netlab="$root/scripts/netlab.sh"
bash "$netlab" check >/dev/null || { bash "$netlab" check; exit 1; }

relay_cpu="${KARVOTH_LINKS_RELAY_CPU:-11}"
gen_cpus="${KARVOTH_LINKS_GEN_CPUS:-12-14}"
rounds="${KARVOTH_LINKS_ROUNDS:-2}"
steps="${KARVOTH_LINKS_STEPS:-1000,1500:4000:250}"
warmup="${KARVOTH_LINKS_WARMUP:-1.5}"
measure="${KARVOTH_LINKS_MEASURE:-3}"
max_seconds="${KARVOTH_LINKS_MAX_SECONDS:-150}"
procs=3
threads=4

lab="lk$$"
lab="${lab:0:8}"
subnet=10.202.5
work="$(mktemp -d)"
relay_pid=""
cleanup() {
  [[ -n "$relay_pid" ]] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null || true
  bash "$netlab" down "$lab" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$netlab" up "$lab" "$subnet" relay load >/dev/null

common=(--procs "$procs" --threads "$threads" --gen-cpus "$gen_cpus" --steps "$steps" --warmup "$warmup"
  --measure "$measure" --max-seconds "$max_seconds" --stop-above-p99 20 --stop-after-failures 3)

# Loopback: the load tool starts the relay itself, pinned.
run_loopback() {
  "$load" --relay "$relay" --relay-threads 1 --relay-cpus "$relay_cpu" "${common[@]}" 2> >(quiet)
}

# veth: the relay on the lab's relay host, the generators on its load host.
run_veth() {
  local port=2021
  ip netns exec "$lab-relay" taskset -c "$relay_cpu" "$relay" --listen "$subnet.1:$port" --threads 1 \
    --max-connections 20000 --max-rooms 65536 --max-connections-per-address 20000 --stats-interval 1 \
    --log-level info >"$work/relay.log" 2>&1 &
  relay_pid=$!
  local tries=0
  until grep -q "listening on" "$work/relay.log" 2>/dev/null || ((tries > 100)); do sleep 0.05; tries=$((tries + 1)); done
  ip netns exec "$lab-load" "$load" --connect "$subnet.1:$port" --relay-pid "$relay_pid" "${common[@]}" 2> >(quiet)
  kill "$relay_pid" 2>/dev/null || true
  wait "$relay_pid" 2>/dev/null || true
  relay_pid=""
}

bench_cores="$relay_cpu,$gen_cpus"

say_load start
others_on_cores "$bench_cores"
echo "relay: 1 event loop on core $relay_cpu; generators: $procs processes x $threads threads on cores $gen_cpus"
echo "lab $lab: relay host $subnet.1 and load host $subnet.2 on one bridge (veth pairs, no delay, no loss)"
rows=()
for ((r = 1; r <= rounds; r++)); do
  for link in loopback veth; do
    echo "== round $r, $link"
    set +e
    out="$(run_$link)"
    status=$?
    set -e
    echo "$out"
    read_held "$out"
    load1="$(cut -d, -f1 <<<"$(awk -F'load average: ' '{print $2}' <<<"$(uptime)")")"
    echo "after it: $(others_on_cores "$bench_cores")"
    rows+=("$link|$r|${players:-?}|${per1000:-?}|${load1:-?}|$status")
  done
done
say_load end
echo
echo "| link | round | most players held at p99 < 5 ms (one core) | relay CPU per 1000 players | 1-min load after |"
echo "|---|---|---|---|---|"
for row in "${rows[@]}"; do
  IFS='|' read -r l r p u a s <<<"$row"
  echo "| $l | $r | $p | $u% of a core | $a |$([[ $s != 0 ]] && echo " exit $s")"
done
