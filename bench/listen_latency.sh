#!/bin/sh
# Time from an ARP frame on the wire to its row in ArpSeen.txt: host C announces a new IP, the listener
# runs in host A of a namespace network. Root only (exits 77 otherwise); fails when the median is
# above 0.2 s. Each time runs from just before the sender starts, so it counts starting the sender too.
# Usage: listen_latency.sh BRELLION-LISTEN ARPSEND [ROUNDS]
set -eu
helper=$(realpath "$1")
arpsend=$(realpath "$2")
rounds=${3:-30}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24
mac_c=$(netns_mac C | tr : -)

mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper") <"$work/in" >/dev/null 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/err"; echo "FAIL: the listener did not start"; exit 1; }

now_ns() { date +%s%N; }
: >"$work/times"
for round in $(seq "$rounds"); do
    ip=198.51.100.$((100 + round % 150))
    [ "$round" -le 150 ] || ip=203.0.113.$((round % 250 + 1))
    row=$(printf '  %-22s%-21s dynamic' "$ip" "$mac_c")
    start=$(now_ns)
    netns_exec C "$arpsend" eth0 "$ip"
    deadline=$((start + 5000000000))
    until grep -qxF "$row" "$work/a/ArpSeen.txt"; do
        [ "$(now_ns)" -lt "$deadline" ] || { echo "FAIL: no row for $ip within 5 s"; exit 1; }
        sleep 0.002
    done
    echo $((($(now_ns) - start) / 1000)) >>"$work/times"
    # Past the listener's second between writes, so that every round starts from rest.
    sleep 1.1
done

sort -n "$work/times" | awk -v rounds="$rounds" '
    { t[NR] = $1 / 1000 }
    END {
        median = t[int((NR + 1) / 2)]
        printf "\n%-62s %9.1f ms  (min %.1f, max %.1f, %d rounds)  target <= 200 ms%s\n",
            "ARP frame on the wire to its row in ArpSeen.txt, median", median, t[1], t[NR], rounds,
            median <= 200 ? "" : "  MISSED"
        exit median <= 200 ? 0 : 1
    }'
