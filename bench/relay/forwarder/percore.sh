#!/usr/bin/env bash
# Players per core: one server pinned to one core, the load generator on
# others, stepping the load up. Compares the relay (one event loop) with the
# send-per-message forwarder. Not part of CI. Cores 8-10 by default: keep
# other work off them while it runs.
#   percore.sh relay|forwarder [extra server flags...]
# e.g. `percore.sh relay --io-uring off` (plain send()), `percore.sh relay
# --busy-poll 10000`, `percore.sh forwarder --io-uring`.
# Environment:
#   KARVOTH_PERCORE_SERVER_CPU  core for the server (default 8)
#   KARVOTH_PERCORE_LOAD_CPUS   cores for the generator (default 9,10)
#   KARVOTH_PERCORE_STEPS       players per step
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
bin="$root/build/release"
kind="${1:?relay or forwarder}"
shift
server_cpu="${KARVOTH_PERCORE_SERVER_CPU:-8}"
load_cpus="${KARVOTH_PERCORE_LOAD_CPUS:-9,10}"
steps="${KARVOTH_PERCORE_STEPS:-1000,1500,2000,2500,3000,3500}"
nload=$(( $(tr ',' '\n' <<<"$load_cpus" | wc -l) ))
case "$kind" in
  relay) server=("$bin/apps/karvoth-relay/karvoth-relay" --listen 127.0.0.1:0 --threads 1
                 --max-connections 30000 --stats-interval 1 --log-level info "$@") ;;
  forwarder) server=("$bin/bench/relay/forwarder/karvoth-relay-forwarder" --port 0 "$@") ;;
  *) echo "relay or forwarder" >&2; exit 2 ;;
esac
log="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT
taskset -c "$server_cpu" "${server[@]}" >"$log" 2>&1 &
pid=$!
port=""
for _ in $(seq 100); do
  port="$(grep -o 'listening on [0-9.]*:[0-9]*' "$log" | head -1 | sed 's/.*://')" || true
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$log" >&2; exit 1; }
echo "== $kind on core $server_cpu (pid $pid, port $port), generator on $load_cpus: ${server[*]:1}"
taskset -c "$load_cpus" "$bin/bench/karvoth-relay-load" --connect "127.0.0.1:$port" --relay-pid "$pid" \
  --threads "$nload" --steps "$steps" --warmup 1.5 --measure 3 --max-seconds 150 --stop-above-p99 20
# The relay's own once-a-second counters: send() calls against messages
# queued (sends per message) as the steps went by.
if [ "$kind" = relay ]; then
  echo "-- relay, per second: players, messages queued, send() calls, sends/msg"
  grep -o 'players=[0-9]* in/s=[0-9]* out/s=[0-9]* sends/s=[0-9]*' "$log" |
    awk '{split($1,p,"=");split($3,o,"=");split($4,q,"="); if (o[2]>0) printf "%s out/s=%s sends/s=%s sends/msg=%.2f\n", p[2], o[2], q[2], q[2]/o[2]}'
fi
