#!/bin/sh
# Time from an IPv6-only host's first neighbour solicitations to `brellion --devices` listing it with
# its link-local and global address: each round a new host B joins the namespace network (its
# duplicate address detection), then reaches A at both addresses; the whole program with its
# listener runs in host A. Root only (exits 77 otherwise); fails when the median is above 1 s.
# Usage: ipv6_latency.sh BRELLION [ROUNDS]
set -eu
program=$(realpath "$1")
rounds=${2:-10}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; rm -rf "$work"'
netns_switch
# Multicast is flooded to every port, as an unmanaged switch does.
ip -n "$(netns_name switch)" link set br0 type bridge mcast_snooping 0
netns_host A 198.51.100.1/24
netns_exec A ip -6 addr add 2001:db8::a/64 dev eth0 nodad
link_a=$(netns_exec A ip -6 -o addr show dev eth0 scope link | awk '{ sub("/.*", "", $4); print $4 }')

mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }

now_ns() { date +%s%N; }
listed() {
    (cd "$work/a" && QT_QPA_PLATFORM=offscreen "$program" --devices --json) |
        awk -v mac="\"mac\": \"$1\"" 'index($0, mac) { found = 1 } found { print } found && /^    }/ { exit }' |
        grep -q "\"$2\"" 2>/dev/null
}
: >"$work/times"
for round in $(seq "$rounds"); do
    host=B$round
    mac=02:00:5e:00:07:$(printf '%02x' "$round")
    global=2001:db8::$((100 + round))
    netns_add "$host"
    ip -n "$(netns_name switch)" link add "port$host" type veth peer name eth0 netns "$(netns_name "$host")"
    ip -n "$(netns_name switch)" link set "port$host" master br0 up
    netns_exec "$host" ip link set eth0 address "$mac"
    netns_exec "$host" sysctl -qw net.ipv6.conf.eth0.accept_ra=0
    netns_exec "$host" ip -6 addr add "$global/64" dev eth0
    netns_exec "$host" ip link set eth0 up
    for _ in $(seq 50); do
        netns_exec "$host" ip -6 addr show dev eth0 | grep -q tentative || break
        sleep 0.1
    done
    link=$(netns_exec "$host" ip -6 -o addr show dev eth0 scope link | awk '{ sub("/.*", "", $4); print $4 }')
    label=$(echo "$mac" | tr : -)
    start=$(now_ns)
    netns_exec "$host" ping -6 -c 1 -W 1 2001:db8::a >/dev/null
    netns_exec "$host" ping -6 -c 1 -W 1 "$link_a%eth0" >/dev/null
    deadline=$((start + 10000000000))
    until listed "$label" "$global" && listed "$label" "$link"; do
        [ "$(now_ns)" -lt "$deadline" ] || { echo "FAIL: $host not listed within 10 s"; exit 1; }
        sleep 0.01
    done
    echo $((($(now_ns) - start) / 1000)) >>"$work/times"
done

sort -n "$work/times" | awk -v rounds="$rounds" '
    { t[NR] = $1 / 1000 }
    END {
        median = t[int((NR + 1) / 2)]
        printf "\n%-62s %9.1f ms  (min %.1f, max %.1f, %d rounds)  target <= 1000 ms%s\n",
            "IPv6-only host, first solicitations to --devices, median", median, t[1], t[NR], rounds,
            median <= 1000 ? "" : "  MISSED"
        exit median <= 1000 ? 0 : 1
    }'
