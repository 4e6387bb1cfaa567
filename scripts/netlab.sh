#!/usr/bin/env bash
# Test hosts on one machine: network namespaces joined by veth pairs and a
# bridge, with delay and jitter (vde_switch + wirefilter) and packet loss
# (nftables) on chosen hosts' links. Used by the real-link tests and the
# veth bench; everything lives in namespaces the lab makes itself, and
# `down` takes all of it away again. Needs root, iproute2, nftables, vde.
#
#   netlab.sh check
#       says what is missing (exit 1) or nothing (exit 0)
#   netlab.sh up LAB SUBNET HOST[:delay=MS+JITTER][:loss=PERCENT] ...
#       LAB: a short name (letters, digits; at most 8), SUBNET: three octets
#       such as 10.201.7. Host i (from 1) gets namespace LAB-HOST and
#       SUBNET.i on its eth0. delay applies to both directions of the host's
#       link (so the round trip to it grows by twice MS); loss drops that
#       share of the packets in each direction, in the host's namespace.
#   netlab.sh dropped LAB HOST
#       packets the host's loss rules have dropped so far (in and out)
#   netlab.sh reap
#       takes down every lab whose owner process (KARVOTH_NETLAB_OWNER at `up`,
#       default the caller) is gone: a test killed before its clean-up
#   netlab.sh down LAB
#       stops the lab's wirefilters and switches and deletes its namespaces
#
# Example: a relay 50 +- 10 ms away with 1% loss each way, and a client host:
#   netlab.sh up lag1 10.201.7 relay:delay=50+10:loss=1 clients
#   ip netns exec lag1-clients ...      # talks to 10.201.7.1
#   netlab.sh down lag1
set -euo pipefail

state_root="${KARVOTH_NETLAB_DIR:-/tmp/karvoth-netlab}"

die() { echo "netlab: $*" >&2; exit 1; }

check() {
  local missing=()
  [[ "$(id -u)" == 0 ]] || missing+=("root (network namespaces)")
  for tool in ip nft vde_switch wirefilter setsid; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if ((${#missing[@]})); then
    echo "netlab: missing: ${missing[*]} (scripts/setup.sh installs the packages; run as root)"
    return 1
  fi
  # A kernel without namespaces or veth (some containers) fails here.
  local probe="kvprobe$$"
  if ! ip netns add "$probe" 2>/dev/null; then
    echo "netlab: cannot make a network namespace here"
    return 1
  fi
  ip netns del "$probe"
}

up() {
  local lab="$1" subnet="$2"
  shift 2
  [[ "$lab" =~ ^[a-z0-9]{1,8}$ ]] || die "LAB must be 1 to 8 lower-case letters or digits"
  [[ "$subnet" =~ ^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$ ]] || die "SUBNET must be three octets, e.g. 10.201.7"
  (($# >= 1 && $# <= 200)) || die "between 1 and 200 hosts"
  local dir="$state_root/$lab"
  [[ -e "$dir" ]] && die "lab $lab exists ($dir); netlab.sh down $lab first"
  mkdir -p "$dir"
  echo "${KARVOTH_NETLAB_OWNER:-$PPID}" >"$dir/owner"
  local sw="$lab-sw"
  echo "$sw" >"$dir/namespaces"
  ip netns add "$sw"
  ip -n "$sw" link set lo up
  ip -n "$sw" link add br0 type bridge
  ip -n "$sw" link set br0 up

  local i=0 spec host opts delay loss
  for spec in "$@"; do
    i=$((i + 1))
    host="${spec%%:*}"
    opts=""
    [[ "$spec" == *:* ]] && opts="${spec#*:}"
    [[ "$host" =~ ^[a-z0-9]{1,12}$ ]] || die "host name $host: 1 to 12 lower-case letters or digits"
    delay="" loss=""
    IFS=':' read -ra kv <<<"$opts"
    for o in "${kv[@]}"; do
      case "$o" in
        delay=*) delay="${o#delay=}"; [[ "$delay" =~ ^[0-9]+(\+[0-9]+)?$ ]] || die "delay=MS or MS+JITTER" ;;
        loss=*) loss="${o#loss=}"; [[ "$loss" =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "loss=PERCENT" ;;
        "") ;;
        *) die "unknown host option $o" ;;
      esac
    done
    local ns="$lab-$host"
    echo "$ns" >>"$dir/namespaces"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip link add "kv${lab}h$i" type veth peer name "kv${lab}p$i"
    ip link set "kv${lab}h$i" netns "$ns"
    ip link set "kv${lab}p$i" netns "$sw"
    ip -n "$ns" link set "kv${lab}h$i" name eth0
    ip -n "$ns" addr add "$subnet.$i/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$sw" link set "kv${lab}p$i" up
    if [[ -n "$delay" ]]; then
      # The host's port goes to a bridge of its own with tap A; vde_switch
      # (a hub) on A and wirefilter between it and tap B, which is on the
      # lab's bridge, delay every frame both ways.
      local ta="ta$i" tb="tb$i"
      ip -n "$sw" link add "b$i" type bridge
      ip -n "$sw" link set "b$i" up
      ip -n "$sw" tuntap add dev "$ta" mode tap
      ip -n "$sw" tuntap add dev "$tb" mode tap
      ip -n "$sw" link set "kv${lab}p$i" master "b$i"
      ip -n "$sw" link set "$ta" master "b$i"
      ip -n "$sw" link set "$tb" master br0
      ip -n "$sw" link set "$ta" up
      ip -n "$sw" link set "$tb" up
      local sock="$dir/vde$i"
      ip netns exec "$sw" vde_switch --daemon --hub --tap "$ta" --sock "$sock" --pidfile "$dir/vde$i.pid" \
        </dev/null >"$dir/vde$i.log" 2>&1
      local wait=0
      while [[ ! -S "$sock/ctl" ]] && ((wait < 50)); do sleep 0.05; wait=$((wait + 1)); done
      [[ -S "$sock/ctl" ]] || die "vde_switch did not start for $host (see $dir/vde$i.log)"
      # Its own session, so `down` ends the pair by its process group.
      ip netns exec "$sw" setsid -f sh -c "echo \$\$ > '$dir/wf$i.pgid'; sleep infinity | wirefilter -v '$sock:tap://$tb' -d '$delay'" \
        </dev/null >"$dir/wf$i.log" 2>&1
    else
      ip -n "$sw" link set "kv${lab}p$i" master br0
    fi
    if [[ -n "$loss" ]]; then
      # numgen draws per packet: drop `loss` percent in, and as many out.
      local per10k
      per10k="$(awk -v l="$loss" 'BEGIN { printf "%d", l * 100 }')"
      ip netns exec "$ns" nft -f - <<EOF
table inet netlab {
  chain in { type filter hook input priority 0; policy accept; numgen random mod 10000 < $per10k counter drop; }
  chain out { type filter hook output priority 0; policy accept; oifname "eth0" numgen random mod 10000 < $per10k counter drop; }
}
EOF
    fi
  done
  # Every host answers ARP at once: no lookup waits behind the delay.
  local j=0 mac addrs=()
  for spec in "$@"; do
    j=$((j + 1))
    mac="$(ip -n "$lab-${spec%%:*}" -o link show eth0 | sed -E 's/.*link\/ether ([0-9a-f:]+).*/\1/')"
    addrs+=("$subnet.$j $mac")
  done
  for spec in "$@"; do
    for a in "${addrs[@]}"; do
      read -r ip4 hw <<<"$a"
      ip -n "$lab-${spec%%:*}" neigh replace "$ip4" lladdr "$hw" dev eth0 nud permanent 2>/dev/null || true
    done
  done
  # Wirefilter needs a moment to join its two ends.
  if compgen -G "$dir/wf*.pgid" >/dev/null; then
    local tries=0
    while ((tries < 40)); do
      local ready=1
      for f in "$dir"/wf*.pgid; do [[ -s "$f" ]] || ready=0; done
      ((ready)) && break
      sleep 0.05
      tries=$((tries + 1))
    done
    sleep 0.3
  fi
  echo "netlab: lab $lab up: $(tr '\n' ' ' <"$dir/namespaces")"
}

down() {
  local lab="$1"
  [[ "$lab" =~ ^[a-z0-9]{1,8}$ ]] || die "LAB must be 1 to 8 lower-case letters or digits"
  local dir="$state_root/$lab"
  [[ -d "$dir" ]] || return 0
  local f pid
  for f in "$dir"/wf*.pgid; do
    [[ -s "$f" ]] || continue
    pid="$(cat "$f")"
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for f in "$dir"/vde*.pid; do
    [[ -s "$f" ]] || continue
    pid="$(cat "$f")"
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -TERM "$pid" 2>/dev/null || true
  done
  if [[ -f "$dir/namespaces" ]]; then
    while read -r ns; do
      [[ -n "$ns" ]] && ip netns del "$ns" 2>/dev/null || true
    done <"$dir/namespaces"
  fi
  rm -rf "$dir"
}

dropped() {
  local ns="$1-$2"
  ip netns exec "$ns" nft list table inet netlab 2>/dev/null |
    awk '/counter packets/ { for (i = 1; i <= NF; i++) if ($i == "packets") n += $(i + 1) } END { print n + 0 }'
}

reap() {
  local d owner
  for d in "$state_root"/*/; do
    [[ -f "$d/owner" ]] || continue
    owner="$(cat "$d/owner")"
    [[ "$owner" =~ ^[0-9]+$ ]] || continue
    kill -0 "$owner" 2>/dev/null || down "$(basename "$d")"
  done
}

case "${1:-}" in
  check) check ;;
  reap) reap ;;
  dropped) shift; (($# == 2)) || die "usage: netlab.sh dropped LAB HOST"; dropped "$@" ;;
  up) shift; (($# >= 3)) || die "usage: netlab.sh up LAB SUBNET HOST..."; up "$@" ;;
  down) shift; (($# == 1)) || die "usage: netlab.sh down LAB"; down "$1" ;;
  *) die "usage: netlab.sh check | up LAB SUBNET HOST[:delay=MS+JITTER][:loss=PERCENT]... | down LAB" ;;
esac
