#!/bin/sh
# The listener's share of a core while devices keep naming themselves, and while other traffic
# passes, each for SECONDS on a network of namespaces with the listener in host A:
#   host C sends 10,000 frames a second from 200 devices, in turn each one's ARP request, DHCP
#   request with its host name and multicast DNS announcement: target <= 2 %, and every device's
#   pair and two names must have been told;
#   host B sends 100 Mbit/s of 1,000-byte UDP datagrams to A's port 9999, which the name socket's
#   filter keeps in the kernel: target < 0.5 %, B's achieved rate shown beside.
# The share is the listener's time on a processor (/proc/PID/schedstat, in nanoseconds) over the
# sender's run. Root only (exits 77 otherwise); fails when a figure misses its target.
# Usage: names_cpu.sh BRELLION-LISTEN NAMEFLOOD UDPFLOOD [SECONDS]
set -eu
helper=$(realpath "$1")
nameflood=$(realpath "$2")
udpflood=$(realpath "$3")
seconds=${4:-5}
rate=10000
devices=200
datagram=1000
datagrams=12500
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper") <"$work/in" >"$work/out" 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/err"; echo "FAIL: the listener did not start"; exit 1; }

now() { date +%s%N; }
ran() { awk '{ print $1 }' "/proc/$listener/schedstat"; }
received() { netns_exec A cat /sys/class/net/eth0/statistics/rx_packets; }

# Runs a sender in host NAME, its output to FILE, and sets ran_ns and wall_ns: the listener's time
# on a processor, the last frames' included, and the sender's run.
measure() {
    measure_host=$1
    measure_out=$2
    shift 2
    measure_ran=$(ran)
    measure_start=$(now)
    netns_exec "$measure_host" "$@" >"$measure_out"
    wall_ns=$(($(now) - measure_start))
    # The last frames are taken within a ring's 4 ms and the listener's pause of 20 ms.
    sleep 0.2
    ran_ns=$(($(ran) - measure_ran))
}

measure C "$work/named" "$nameflood" eth0 "$rate" "$seconds" "$devices"
names_ran=$ran_ns
names_wall=$wall_ns
sleep 1
names=$(grep -c '^name ' "$work/out" || true)
pairs=$(grep -c '^  203\.0\.113\.' "$work/a/ArpSeen.txt" || true)

received_before=$(received)
measure B "$work/udp" "$udpflood" 198.51.100.1 9999 "$datagram" "$datagrams" "$seconds"
received_after=$(received)

awk -v ran="$names_ran" -v wall="$names_wall" -v sent="$(cat "$work/named")" -v devices="$devices" \
    -v names="$names" -v pairs="$pairs" -v udp_ran="$ran_ns" -v udp_wall="$wall_ns" -v udp="$(cat "$work/udp")" \
    -v size="$datagram" -v received=$((received_after - received_before)) '
    function row(text, value, unit, target, met) {
        printf "%-62s %9.2f %-4s target %s%s\n", text, value, unit, target, met ? "" : "  MISSED"
        missed += !met
    }
    BEGIN {
        printf "\n%d frames from %d devices in %.2f s (%d names and %d pairs of %d told):\n", sent, devices,
            wall / 1e9, names, pairs, devices
        row("listener share of a core, ARP, DHCP and mDNS at 10,000/s", 100 * ran / wall, "%", "<= 2 %",
            100 * ran / wall <= 2)
        if (names != 2 * devices || pairs != devices) {
            print "FAIL: the listener did not tell every device (it heard none of the frames?)"
            missed++
        }
        split(udp, part, " ")
        mbits = part[1] * size * 8 / part[2] / 1e6
        printf "%d UDP datagrams of %d bytes in %.2f s, %d frames into A:\n", part[1], size, part[2], received
        printf "%-62s %9.2f Mb/s asked 100 Mb/s\n", "UDP payload B achieved, to port 9999 of A", mbits
        row("listener share of a core, that UDP at 100 Mbit/s", 100 * udp_ran / udp_wall, "%", "< 0.5 %",
            100 * udp_ran / udp_wall < 0.5)
        exit missed > 0
    }'
