#!/bin/sh
# Time from a new device's first DHCP frame on the wire to `brellion --devices --json` listing its
# kind: each round a new host joins the namespace network and leases from dnsmasq in host S with
# dhcpcd, set up as Raspberry Pi OS sets it up, which tells nothing else of itself (no IPv6). The
# frame's time is tcpdump's stamp on the host's switch port, the kind's the end of the first listing
# that shows "computer"; the time holds the server's offer, the request that lists the device and
# the check that follows it. The program (the collector, `--headless`) with its listener runs in
# host A. Root only (exits 77 otherwise); fails when the median is above 1 s. Rounds are 5.5 s
# apart, as checks started by sightings keep 5 s between them.
# Usage: kind_latency.sh BRELLION [ROUNDS]
set -eu
program=$(realpath "$1")
rounds=${2:-10}
ownroot=$(dirname "$(realpath "$0")")/../tests/system/ownroot.sh
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root
for tool in dhcpcd dnsmasq tcpdump unshare; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done

work=$(mktemp -d)
running=
netns_trap 'for pid in $running; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host S 198.51.100.2/24

cat >"$work/dnsmasq.conf" <<CONF
interface=eth0
bind-interfaces
port=0
dhcp-range=198.51.100.100,198.51.100.200,255.255.255.0,1h
dhcp-leasefile=$work/dnsmasq.leases
dhcp-authoritative
no-ping
pid-file=$work/dnsmasq.pid
CONF
ip netns exec "$(netns_name S)" dnsmasq --keep-in-foreground --conf-file="$work/dnsmasq.conf" --user=root \
    >"$work/dnsmasq.log" 2>&1 &
running="$running $!"
netns_listening S udp 67 || { cat "$work/dnsmasq.log"; echo "FAIL: dnsmasq does not listen"; exit 1; }

# Raspberry Pi OS's lines for dhcpcd; each host keeps dhcpcd's state in folders of its own.
printf 'hostname\nclientid\npersistent\noption rapid_commit\noption domain_name_servers, domain_name, domain_search, host_name\noption classless_static_routes\noption interface_mtu\nrequire dhcp_server_identifier\nslaac private\n' \
    >"$work/dhcpcd.conf"
printf '%s\n' 3c9a0e5d7b214f6a8e0d1c2b3a495867 >"$work/machine-id"

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/a"
printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    "$program" --headless) >"$work/log" 2>&1 &
running="$running $!"
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/brellion.sqlite" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }
sleep 1

now_ns() { date +%s%N; }
# The kind `brellion --devices --json` lists for the device, if it lists it.
kind_of() {
    (cd "$work/a" && "$program" --devices --json 2>/dev/null) |
        awk -v mac="\"mac\": \"$1\"" 'index($0, mac) { found = 1 }
            found && /"kind": / { sub(/.*"kind": "/, ""); sub(/".*/, ""); print; exit }'
}

: >"$work/times"
for round in $(seq "$rounds"); do
    host=C$round
    mac=00:00:5e:00:53:$(printf '%02x' $((32 + round)))
    label=$(echo "$mac" | tr : -)
    netns_client "$host" "$mac"
    sleep 5.5
    ip netns exec "$(netns_name switch)" tcpdump -i "port$host" -n -tt -l -c 1 'udp dst port 67' \
        >"$work/frame$round" 2>"$work/tcpdump$round.log" &
    capture=$!
    for _ in $(seq 100); do grep -q 'listening on' "$work/tcpdump$round.log" && break; sleep 0.02; done
    ip netns exec "$(netns_name "$host")" "$ownroot" "kitchen-pc-$round" "$work/machine-id" /run /var/lib/dhcpcd -- \
        dhcpcd -4 -B -L -t 0 -c /bin/true -f "$work/dhcpcd.conf" eth0 >"$work/dhcpcd$round.log" 2>&1 &
    client=$!
    deadline=$(($(now_ns) + 10000000000))
    until [ "$(kind_of "$label")" = computer ]; do
        [ "$(now_ns)" -lt "$deadline" ] || {
            cat "$work/dhcpcd$round.log" "$work/log"
            echo "FAIL: $host not listed as a computer within 10 s, but as \"$(kind_of "$label")\""
            exit 1
        }
        sleep 0.01
    done
    listed=$(now_ns)
    for _ in $(seq 100); do [ -s "$work/frame$round" ] && break; sleep 0.02; done
    kill "$capture" 2>/dev/null || true
    wait "$capture" 2>/dev/null || true
    sent=$(awk 'NR == 1 { split($1, t, "."); printf "%s%s000", t[1], substr(t[2] "000000", 1, 6) }' "$work/frame$round")
    [ -n "$sent" ] || { echo "FAIL: no DHCP frame from $host captured"; exit 1; }
    echo $(((listed - sent) / 1000)) >>"$work/times"
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
done

echo
sort -n "$work/times" | awk -v rounds="$rounds" '
    { t[NR] = $1 / 1000 }
    END {
        median = t[int((NR + 1) / 2)]
        printf "%-62s %9.1f ms  (min %.1f, max %.1f, %d rounds)  target <= 1000 ms%s\n",
            "a new host'"'"'s first DHCP frame to its kind in --devices, median", median, t[1], t[NR], rounds,
            median <= 1000 ? "" : "  MISSED"
        exit median <= 1000 ? 0 : 1
    }'
