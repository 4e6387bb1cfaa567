# shellcheck shell=bash
# Sourced by the relay's load runs (scaling.sh, links.sh), after
# `set -euo pipefail`: where the programs are, core lists, what else is busy
# on the cores a run pins itself to, the load tool's quieted log and its
# result line. Every run prints the load average (uptime) beside its figures.
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Sets root, build, load (karvoth-relay-load) and relay (karvoth-relay), and
# stops the run when one is not built.

bench_name="$(basename "${BASH_SOURCE[1]:-$0}")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KARVOTH_BUILD_DIR:-$root/build/release}"
load="$build/bench/karvoth-relay-load"
relay="$build/apps/karvoth-relay/karvoth-relay"
for f in "$load" "$relay"; do
  [[ -x "$f" ]] || { echo "$bench_name: $f not built (cmake --build --preset release)" >&2; exit 1; }
done

# "0-3,8" -> "0 1 2 3 8"
expand() {
  local cpus=() part a b c parts
  IFS=',' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    [[ -z "$part" ]] && continue
    if [[ "$part" == *-* ]]; then a="${part%-*}"; b="${part#*-}"; else a="$part"; b="$part"; fi
    for ((c = a; c <= b; c++)); do cpus+=("$c"); done
  done
  echo "${cpus[@]}"
}
# "0" "1" "2" -> "0,1,2"
join() { local IFS=','; echo "$*"; }

# "== WHEN: <uptime>": the machine's load at the start and end of a run.
say_load() { echo "== $1: $(uptime)"; }

# Other work on the pinned cores (a list as taskset takes it) makes a run
# meaningless: says how many other processes are busy there, and which.
others_on_cores() {
  local cores
  cores=" $(expand "$1") "
  ps -eo psr=,pcpu=,comm= | awk -v cores="$cores" -v me="$(basename "$load")" '
    index(cores, " " $1 " ") && $2 > 5 && $3 != "karvoth-relay" && $3 != me { n++; names[$3] = 1 }
    END { s = ""; for (k in names) s = s " " k; printf "%d other busy process(es) on the bench cores%s\n", n, (n ? ":" s : "") }'
}

# The load tool's log on stderr without its per-connection info lines.
quiet() { grep -v -e ' info: ' -e 'received, shutting down' >&2 || true; }

# From a load run's output ($1): held (its "largest load held" line), players
# and per1000 (the relay's CPU per 1000 players there); empty when missing.
# The line: "largest load held with p99 < 5 ms: P players on L relay loop(s)
# (relay CPU C% of one core per 1000 players); load average A B C"
# shellcheck disable=SC2034  # read by the sourcing script
read_held() {
  held="$(grep '^largest load held' <<<"$1" || true)"
  players="$(sed -nE 's/.*: ([0-9]+) players.*/\1/p' <<<"$held")"
  per1000="$(sed -nE 's/.*relay CPU ([0-9.]+)% of one core.*/\1/p' <<<"$held")"
}
