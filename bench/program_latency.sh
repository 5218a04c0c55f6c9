#!/bin/sh
# Time from an ARP frame on the wire to its saved record in data.qtx: host C announces a new IP, the
# whole program with its listener runs in host A of a namespace network. Root only (exits 77
# otherwise); fails when the median is above 1 s. Rounds are 5.5 s apart, as checks started by
# sightings keep 5 s between them.
# Usage: program_latency.sh BRELLION ARPSEND [ROUNDS]
set -eu
program=$(realpath "$1")
arpsend=$(realpath "$2")
rounds=${3:-10}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }

now_ns() { date +%s%N; }
: >"$work/times"
for round in $(seq "$rounds"); do
    ip=198.51.100.$((100 + round))
    # The record holds the IP as the listing's column does, padded with blanks.
    padded=$(printf '%-15s' "$ip")
    sleep 5.5
    start=$(now_ns)
    netns_exec C "$arpsend" eth0 "$ip"
    deadline=$((start + 10000000000))
    until grep -qaF "$padded" "$work/a/data.qtx"; do
        [ "$(now_ns)" -lt "$deadline" ] || { echo "FAIL: no record for $ip within 10 s"; exit 1; }
        sleep 0.005
    done
    echo $((($(now_ns) - start) / 1000)) >>"$work/times"
done

sort -n "$work/times" | awk -v rounds="$rounds" '
    { t[NR] = $1 / 1000 }
    END {
        median = t[int((NR + 1) / 2)]
        printf "\n%-62s %9.1f ms  (min %.1f, max %.1f, %d rounds)  target <= 1000 ms%s\n",
            "ARP frame on the wire to its record in data.qtx, median", median, t[1], t[NR], rounds,
            median <= 1000 ? "" : "  MISSED"
        exit median <= 1000 ? 0 : 1
    }'
