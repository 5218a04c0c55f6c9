#!/bin/sh
# Presence end to end: the real program in host A with its listener, a bus of the test's own and a
# recording notification service, and host B whose owner asked to hear when it leaves or comes back.
# With an away time of one minute, B falling silent is told within two minutes, and B heard again is
# told within 2 s; `brellion --devices` follows.
# Usage: presence_netns_test.sh BRELLION NOTIFYRECORDER MAKESTORE ARPSEND
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
makestore=$(realpath "$3")
arpsend=$(realpath "$4")
. "$(dirname "$0")/netns.sh"
. "$(dirname "$0")/privatebus.sh"
netns_require_root

work=$(mktemp -d)
stop_all() {
    [ -z "${app:-}" ] || kill "$app" 2>/dev/null || true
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
    if command -v sqlite3 >/dev/null; then
        echo "--- store:"; sqlite3 "$work/brellion.sqlite" "select * from devices; select * from sightings" || true
    fi
    exit 1
}

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[presence]\nawayMinutes=1\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
privatebus_start "$work" "$recorder"
netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
mac_b=02:00:5e:00:01:02
label_b=$(echo "$mac_b" | tr : -)
netns_exec B ip link set eth0 address "$mac_b"
"$makestore" "$work" "$mac_b"

devices() {
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$program" --devices)
}
# B's state as `brellion --devices` lists it.
state_b() {
    devices | grep -i "^$label_b " | grep -Eow 'here|quiet|gone|unknown' | head -n 1
}
# Waits up to $2 seconds for B to be listed as $1.
expect_state() {
    for _ in $(seq $(($2 * 5))); do
        [ "$(state_b)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "$3: B is not listed as $1 within $2 s but as \"$(state_b)\""
}
# A gratuitous announcement of B's own IP, a broadcast that A's listener hears.
announce_b() {
    if command -v arping >/dev/null; then
        netns_exec B arping -q -U -c 1 -w 1 -I eth0 198.51.100.2 || true
    else
        netns_exec B "$arpsend" eth0 198.51.100.2
    fi
}

cd "$work"
QT_QPA_PLATFORM=offscreen netns_exec A "$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 100); do [ -f data.qtx ] && [ -f ArpSeen.txt ] && break; sleep 0.1; done
[ -f data.qtx ] || fail "the first check did not save the history"
[ -f ArpSeen.txt ] || fail "the program started no listener"
[ "$(state_b)" = "" ] || fail "B is listed before it was seen"

# B announces itself, which the listener hears and A's kernel does not learn from; then a datagram
# to a closed port, which A answers with an error of its own, so that A's kernel confirms B a few
# seconds later. In this order the kernel's first entry, dated long before it was made, is no news.
announce_b
expect_state here 10 "after B announced itself"
netns_exec B bash -c 'echo hello >/dev/udp/198.51.100.1/9' || fail "B cannot send to A"
for _ in $(seq 100); do
    ip -n "$(netns_name A)" neigh show 198.51.100.2 | grep -q REACHABLE && break
    sleep 0.1
done
ip -n "$(netns_name A)" neigh show 198.51.100.2 | grep -q REACHABLE || fail "A's kernel did not confirm B"
echo "ok: B is here after it announced itself and talked to A"

# With the away time of a minute and a check every minute, B is gone within two. A's kernel forgets
# B, as it does with a full table or when B stops answering, so B's pair comes only from the
# listener's file, which lists it for ten minutes more: it must keep the listener's time.
netns_exec B ip link set eth0 down
down=$(date +%s.%N)
ip -n "$(netns_name A)" neigh del 198.51.100.2 dev eth0
left=$(privatebus_notice_delay "$label_b left .last seen [0-9]" 130 "$down") || fail "no notice that B left within 130 s"
echo "B left: told $left s after it fell silent"
awk -v d="$left" 'BEGIN { exit !(d <= 120) }' || fail "B's leaving was told after $left s"
expect_state gone 5 "after the notice that B left"

netns_exec B ip link set eth0 up
# B's port on the switch must forward its frame, or the broadcast is lost before anyone hears it.
for _ in $(seq 50); do
    ip -n "$(netns_name switch)" -d link show port2 | grep -q 'state forwarding' && break
    sleep 0.1
done
sent=$(date +%s.%N)
announce_b
back=$(privatebus_notice_delay "$label_b is back" 2 "$sent") || fail "no notice that B is back within 2 s"
echo "B back: told $back s after its broadcast"
awk -v d="$back" 'BEGIN { exit !(d <= 2) }' || fail "B's return was told after $back s"
expect_state here 5 "after the notice that B is back"
kill -0 "$app" 2>/dev/null || fail "the program ended"
[ "$(grep -c "$label_b left" notices)" -eq 1 ] && [ "$(grep -c "$label_b is back" notices)" -eq 1 ] ||
    fail "not one notice that B left and one that it is back"
echo "PASS"
