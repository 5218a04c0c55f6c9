#!/bin/sh
# IPv6 end to end: the real program in host A with its listener, a bus of the test's own and a
# recording notification service. Host B joins with IPv6 only and is listed with its link-local and
# global addresses within 2 s, told as a new device; a second address of B is no news; D's address,
# announced by its duplicate address probe alone, is listed within 5 s; C claiming B's address is a
# conflict, never listed as C's; a router advertisement from C, after R's, an urgent notice.
# Usage: ipv6_netns_test.sh BRELLION NOTIFYRECORDER MAKEHISTORY
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
makehistory=$(realpath "$3")
. "$(dirname "$0")/netns.sh"
. "$(dirname "$0")/privatebus.sh"
netns_require_root
command -v radvd >/dev/null || { echo "SKIP: needs radvd"; exit 77; }

work=$(mktemp -d)
stop_all() {
    [ -z "${app:-}" ] || kill "$app" 2>/dev/null || true
    for pid in "$work"/radvd-*.pid; do [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null; done
    privatebus_stop
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- notices:"; cat "$work/notices" 2>/dev/null || true
    echo "--- devices:"; devices 2>&1 || true
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}
devices() {
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$program" --devices --json)
}
# Whether `brellion --devices --json` lists the device with every address given.
listed() {
    listed_json=$(devices)
    listed_device=$(printf '%s\n' "$listed_json" | awk -v mac="\"mac\": \"$1\"" '
        index($0, mac) { found = 1 } found { print } found && /^    }/ { exit }')
    [ -n "$listed_device" ] || return 1
    shift
    for listed_ip in "$@"; do
        printf '%s\n' "$listed_device" | grep -q "\"$listed_ip\"" || return 1
    done
}
# Waits up to $1 seconds for listed "$@" (after the first).
wait_listed() {
    wait_deadline=$(($(date +%s) + $1))
    shift
    while [ "$(date +%s)" -le "$wait_deadline" ]; do
        listed "$@" && return 0
        sleep 0.05
    done
    return 1
}
# Waits for an address of a host to leave the tentative state.
settled() {
    for _ in $(seq 50); do
        netns_exec "$1" ip -6 addr show dev eth0 | grep -q tentative || return 0
        sleep 0.1
    done
    fail "$1's addresses stay tentative"
}

export XDG_CONFIG_HOME="$work/config"
privatebus_start "$work" "$recorder"
netns_switch
# Multicast is flooded to every port, as an unmanaged switch does.
ip -n "$(netns_name switch)" link set br0 type bridge mcast_snooping 0
netns_host A 198.51.100.1/24
netns_exec A ip -6 addr add 2001:db8::a/64 dev eth0 nodad
link_a=$(netns_exec A ip -6 -o addr show dev eth0 scope link | awk '{ sub("/.*", "", $4); print $4 }')
mac_b=02:00:5e:00:06:0b
mac_c=02:00:5e:00:06:0c
mac_d=02:00:5e:00:06:0d
mac_r=02:00:5e:00:06:01
label_b=$(echo "$mac_b" | tr : -)
label_c=$(echo "$mac_c" | tr : -)
label_d=$(echo "$mac_d" | tr : -)
label_r=$(echo "$mac_r" | tr : -)
# B, C and R have no IPv4; the hosts are made with their links down.
for host in B C D R; do
    netns_add "$host"
    NETNS_PORTS=$((NETNS_PORTS + 1))
    ip -n "$(netns_name switch)" link add "port$NETNS_PORTS" type veth peer name eth0 netns "$(netns_name "$host")"
    ip -n "$(netns_name switch)" link set "port$NETNS_PORTS" master br0 up
    # The test names every address itself, none made from a router's prefix.
    netns_exec "$host" sysctl -qw net.ipv6.conf.eth0.accept_ra=0
done
netns_exec B ip link set eth0 address "$mac_b"
netns_exec C ip link set eth0 address "$mac_c"
netns_exec D ip link set eth0 address "$mac_d"
netns_exec R ip link set eth0 address "$mac_r"

# An old history, so that a new device is told at once rather than gathered.
"$makehistory" "$work/data.qtx" 1 02-00-5e-00-00-01 198.51.100.1
cd "$work"
QT_QPA_PLATFORM=offscreen netns_exec A "$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 100); do [ -f brellion.sqlite ] && [ -f ArpSeen.txt ] && break; sleep 0.1; done
[ -f ArpSeen.txt ] || fail "the program started no listener"
sleep 1

# R is the segment's router before anything else happens: its advertisement is no news.
cat >"$work/radvd-r.conf" <<CONF
interface eth0 { AdvSendAdvert on; MinRtrAdvInterval 3; MaxRtrAdvInterval 4; prefix 2001:db8::/64 { }; };
CONF
netns_exec R sysctl -qw net.ipv6.conf.all.forwarding=1
netns_exec R ip link set eth0 up
settled R
netns_exec R radvd -n -C "$work/radvd-r.conf" -p "$work/radvd-r.pid" -m stderr >"$work/radvd-r.log" 2>&1 &
wait_listed 10 "$label_r" || fail "R is not listed after its advertisement"
sleep 1

# B joins with IPv6 only: its probes for its addresses, then its first exchange with A.
joined=$(date +%s.%N)
netns_exec B ip -6 addr add 2001:db8::b/64 dev eth0
netns_exec B ip link set eth0 up
settled B
link_b=$(netns_exec B ip -6 -o addr show dev eth0 scope link | awk '{ sub("/.*", "", $4); print $4 }')
used=$(date +%s.%N)
netns_exec B ping -6 -c 1 -W 1 2001:db8::a >/dev/null || fail "B cannot reach A"
netns_exec B ping -6 -c 1 -W 1 "$link_a%eth0" >/dev/null || fail "B cannot reach A's link-local address"
wait_listed 2 "$label_b" "$link_b" 2001:db8::b || fail "B is not listed with $link_b and 2001:db8::b within 2 s"
delay=$(awk -v a="$used" -v t="$(date +%s.%N)" 'BEGIN { printf "%.3f", t - a }')
echo "ok: B listed with its link-local and global address $delay s after it first used them"
told=$(privatebus_notice_delay "New device on the network.*$label_b" 2 "$joined") || fail "B was not told as a new device"
echo "ok: B told as a new device $told s after it joined"

# A second, random address of B in the same prefix: listed, never told.
netns_exec B ip -6 addr add 2001:db8::5a17:9c3e:41d2:8b06/64 dev eth0
settled B
netns_exec B ping -6 -c 1 -W 1 -I 2001:db8::5a17:9c3e:41d2:8b06 2001:db8::a >/dev/null || fail "B's second address"
wait_listed 2 "$label_b" 2001:db8::5a17:9c3e:41d2:8b06 || fail "B's second address is not listed"
sleep 1
[ "$(grep -c "$label_b" notices)" -eq 1 ] || fail "B's second address was told"
echo "ok: B's second address listed, not told"

# D takes a global address and never sends from it: its probe, after a ping to all nodes from its
# link-local, is all that is heard of it. No delay before the probe, so that it goes out at once.
netns_exec D sysctl -qw net.ipv6.conf.eth0.router_solicitation_delay=0
netns_exec D ip link set eth0 up
settled D
netns_exec D ping -6 -c 1 -W 1 ff02::1%eth0 >/dev/null || true
probed=$(date +%s.%N)
netns_exec D ip -6 addr add 2001:db8::d/64 dev eth0
wait_listed 5 "$label_d" 2001:db8::d || fail "D's probed address is not listed within 5 s"
delay=$(awk -v a="$probed" -v t="$(date +%s.%N)" 'BEGIN { printf "%.3f", t - a }')
echo "ok: D listed with 2001:db8::d $delay s after its probe"

# C claims B's address: its duplicate address probe, which B answers.
claimed=$(date +%s.%N)
netns_exec C ip link set eth0 up
settled C
netns_exec C ip -6 addr add 2001:db8::b/64 dev eth0
conflict=$(privatebus_notice_delay "IP address conflict.*2001:db8::b.*$label_c" 5 "$claimed") || fail "no conflict notice for C's claim"
echo "ok: C's claim of B's address told as a conflict after $conflict s"
! wait_listed 3 "$label_c" 2001:db8::b || fail "B's address, defended, is listed as C's"
echo "ok: B's defended address not listed as C's"

# C announces itself as a router: urgent.
cat >"$work/radvd-c.conf" <<CONF
interface eth0 { AdvSendAdvert on; MinRtrAdvInterval 3; MaxRtrAdvInterval 4; prefix 2001:db8:1::/64 { }; };
CONF
netns_exec C sysctl -qw net.ipv6.conf.all.forwarding=1
advertised=$(date +%s.%N)
netns_exec C radvd -n -C "$work/radvd-c.conf" -p "$work/radvd-c.pid" -m stderr >"$work/radvd-c.log" 2>&1 &
router=$(privatebus_notice_delay "New IPv6 router.*$label_c" 5 "$advertised") || fail "no notice of C's router advertisement"
echo "ok: C's router advertisement told after $router s"
! grep "New IPv6 router" notices | grep -q "$label_r" || fail "R, the first router, was told"
kill -0 "$app" 2>/dev/null || fail "the program ended"
echo "PASS"
