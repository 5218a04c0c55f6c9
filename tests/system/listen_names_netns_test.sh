#!/bin/sh
# Hosts A and B joined by a veth pair; the listener runs in A. B's DHCP request with a host name, its
# multicast DNS announcement and its NetBIOS name registration must reach A's listener as name
# lines, and the request's address as a new pair; a request whose client hardware address is not
# the frame's sender names no device and sights no pair.
set -eu
helper=$1
namesend=$2
. "$(dirname "$0")/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
fail() {
    echo "FAIL: $*"
    for file in "$work"/out "$work"/err; do [ ! -f "$file" ] || { echo "--- $file"; cat "$file"; }; done
    exit 1
}

# Waits up to 5 s for the line in A's output.
expect_line() {
    for _ in $(seq 50); do
        grep -qxF "$1" "$work/out" && return 0
        sleep 0.1
    done
    fail "$2: no line \"$1\" within 5 s"
}

netns_add A
netns_add B
ip -n "$(netns_name A)" link add eth0 type veth peer name eth0 netns "$(netns_name B)"
netns_exec A ip addr add 198.51.100.1/24 dev eth0
netns_exec B ip addr add 198.51.100.2/24 dev eth0
netns_exec A ip link set eth0 up
netns_exec B ip link set eth0 up
# The limited broadcast a DHCP client sends to leaves by B's only link.
netns_exec B ip route add 255.255.255.255/32 dev eth0
mac_b=$(netns_mac B)
line_mac_b=$(echo "$mac_b" | tr : -)

mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --seen-interval 1) <"$work/in" >"$work/out" 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || fail "the listener did not start"
grep -q '^CapEff:[[:space:]]*0*$' "/proc/$listener/status" || fail "the listener kept a capability"

send() {
    netns_exec B "$namesend" "$@" || fail "B cannot send $1"
}

send dhcp kitchen-pi 198.51.100.2 "$mac_b"
expect_line "name $line_mac_b dhcp kitchen-pi" "B's DHCP request"
expect_line "new 198.51.100.2 $line_mac_b" "the address B's DHCP request asks for"
# A new pair is told as its frame is read, and listed once ArpSeen.txt is written after it.
for _ in $(seq 50); do grep -q "198.51.100.2 .*$line_mac_b" "$work/a/ArpSeen.txt" && break; sleep 0.1; done
grep -q "198.51.100.2 .*$line_mac_b" "$work/a/ArpSeen.txt" || fail "the requested pair is not listed"
echo "ok: a DHCP request tells its host name and sights its address"

send mdns kitchen-pi 198.51.100.2 "$mac_b"
expect_line "name $line_mac_b mdns kitchen-pi" "B's multicast DNS announcement"
echo "ok: a multicast DNS announcement tells its name"

send netbios KITCHEN-PI 198.51.100.2 "$mac_b" 198.51.100.255
expect_line "name $line_mac_b netbios KITCHEN-PI" "B's NetBIOS registration"
echo "ok: a NetBIOS registration tells its name"

# Told again only when it changed, or after the interval.
send dhcp "pantry pi" 198.51.100.2 "$mac_b"
expect_line "name $line_mac_b dhcp pantry pi" "B's new host name"
echo "ok: a changed name is told at once, blanks and all"

# B forges a request for another device; B's next request shows the forged one was read.
send dhcp ATTACKER-NAMED-THIS 198.51.100.3 02:00:5e:00:00:77
send dhcp after-forgery 198.51.100.2 "$mac_b"
expect_line "name $line_mac_b dhcp after-forgery" "B's request after the forged one"
sleep 1.5
! grep -q -e "02-00-5e-00-00-77" -e "198.51.100.3" "$work/out" "$work/a/ArpSeen.txt" ||
    fail "a request from another sender named its client or sighted its pair"
echo "ok: a request from another hardware address names nobody and sights no pair"

exec 3>&-
for _ in $(seq 50); do kill -0 "$listener" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$listener" || status=$?
listener=
[ "$status" -eq 0 ] || fail "the listener ended with status $status"
[ ! -s "$work/err" ] || fail "the listener complained: $(cat "$work/err")"
grep -v -e '^name ' -e '^signal ' -e '^new ' -e '^seen ' -e '^new6 ' -e '^seen6 ' -e '^tentative6 ' -e '^router6 ' -e '^listed ' \
    "$work/out" &&
    fail "lines of no known kind"
echo "ok: the listener ends with its input"
