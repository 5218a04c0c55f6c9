#!/bin/sh
# Time from a name a device gives itself on the wire to `brellion --devices --json` listing it as the
# device's auto_name: each round a new host joins the namespace network. In the first rounds its
# DHCP request with a host name is all A hears of it (the request sights the device too); in the
# others it is listed first, then announces its name over multicast DNS. The whole program with its
# listener runs in host A. Root only (exits 77 otherwise); fails when either median is above 1 s.
# Rounds are 5.5 s apart, as checks started by sightings keep 5 s between them.
# Usage: names_latency.sh BRELLION NAMESEND [ROUNDS]
set -eu
program=$(realpath "$1")
namesend=$(realpath "$2")
rounds=${3:-10}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
# Multicast is flooded to every port, as an unmanaged switch does.
ip -n "$(netns_name switch)" link set br0 type bridge mcast_snooping 0
netns_host A 198.51.100.1/24

# The machine's resolver is out of the namespace's reach, so the program is not sent to it.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }

now_ns() { date +%s%N; }
devices() {
    (cd "$work/a" && QT_QPA_PLATFORM=offscreen "$program" --devices --json)
}
# Whether the device is listed with the name as its auto_name.
named() {
    devices | awk -v mac="\"mac\": \"$1\"" 'index($0, mac) { found = 1 } found { print } found && /^    }/ { exit }' |
        grep -qF "\"auto_name\": \"$2\","
}
# Waits up to 10 s from $3 (now_ns) for the device to be named, and keeps the time in the file $4.
time_named() {
    time_deadline=$(($3 + 10000000000))
    until named "$1" "$2"; do
        [ "$(now_ns)" -lt "$time_deadline" ] || { echo "FAIL: $1 not listed as $2 within 10 s"; exit 1; }
        sleep 0.01
    done
    echo $((($(now_ns) - $3) / 1000)) >>"$4"
}

: >"$work/dhcp"
: >"$work/mdns"
for round in $(seq "$rounds"); do
    host=D$round
    mac=02:00:5e:00:09:$(printf '%02x' "$round")
    netns_client "$host" "$mac" "198.51.100.$((100 + round))"
    sleep 5.5
    start=$(now_ns)
    netns_exec "$host" "$namesend" dhcp "host-$round" "198.51.100.$((100 + round))" "$mac"
    time_named "$(echo "$mac" | tr : -)" "host-$round" "$start" "$work/dhcp"
done
for round in $(seq "$rounds"); do
    host=M$round
    mac=02:00:5e:00:0a:$(printf '%02x' "$round")
    label=$(echo "$mac" | tr : -)
    netns_client "$host" "$mac" "198.51.100.$((150 + round))"
    sleep 5.5
    netns_exec "$host" ping -c 1 -W 1 198.51.100.1 >/dev/null
    deadline=$(($(now_ns) + 10000000000))
    until devices | grep -qF "\"mac\": \"$label\""; do
        [ "$(now_ns)" -lt "$deadline" ] || { echo "FAIL: $host not listed within 10 s"; exit 1; }
        sleep 0.05
    done
    start=$(now_ns)
    netns_exec "$host" "$namesend" mdns "printer-$round" "198.51.100.$((150 + round))" "$mac"
    time_named "$label" "printer-$round" "$start" "$work/mdns"
done

# Prints the median line of the times in $1 (microseconds) under the title $2; fails above 1 s.
report() {
    sort -n "$1" | awk -v rounds="$rounds" -v title="$2" '
        { t[NR] = $1 / 1000 }
        END {
            median = t[int((NR + 1) / 2)]
            printf "%-62s %9.1f ms  (min %.1f, max %.1f, %d rounds)  target <= 1000 ms%s\n",
                title, median, t[1], t[NR], rounds, median <= 1000 ? "" : "  MISSED"
            exit median <= 1000 ? 0 : 1
        }'
}
echo
status=0
report "$work/dhcp" "DHCP request with a host name to --devices, median" || status=1
report "$work/mdns" "mDNS announcement to --devices, median" || status=1
exit $status
