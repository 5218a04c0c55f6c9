#!/bin/sh
# The listener asks each interface of its namespace for all multicast, and gives it back however it
# ends: while it runs A's eth0 carries IFF_ALLMULTI; an interface added meanwhile gets it within
# the listener's look for new interfaces (1 s here, a minute by default); one taken away costs it
# nothing; after it ends, by SIGTERM or SIGKILL, the flags are as before.
set -eu
helper=$1
. "$(dirname "$0")/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill -9 "$listener" 2>/dev/null || true; rm -rf "$work"'
fail() {
    echo "FAIL: $*"
    for file in "$work"/out "$work"/err; do [ ! -f "$file" ] || { echo "--- $file"; cat "$file"; }; done
    exit 1
}

# Whether the interface of A carries IFF_ALLMULTI (0x200) in the kernel's own flags, which count
# what sockets asked for, not only what a user set.
allmulti() {
    flags=$(netns_exec A cat "/sys/class/net/$1/flags") || fail "no interface $1 in A"
    [ $((flags & 0x200)) -ne 0 ]
}
# Waits up to 5 s for the interface's flag to be as asked (on or off).
expect_allmulti() {
    for _ in $(seq 50); do
        if [ "$2" = on ]; then allmulti "$1" && return 0; else allmulti "$1" || return 0; fi
        sleep 0.1
    done
    fail "$3: all multicast on $1 is not $2"
}
start_listener() {
    rm -f "$work/in"
    mkfifo "$work/in"
    (cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --interface-interval 1) <"$work/in" >"$work/out" \
        2>"$work/err" &
    listener=$!
    exec 3>"$work/in"
    for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
    [ -f "$work/a/ArpSeen.txt" ] || fail "the listener did not start"
    rm -f "$work/a/ArpSeen.txt"
}

netns_switch
netns_host A 198.51.100.1/24
mkdir "$work/a"
allmulti eth0 && fail "A's eth0 takes all multicast before the listener runs"

for ending in TERM KILL; do
    start_listener
    expect_allmulti eth0 on "with the listener running"
    # An interface that comes while the listener runs, as a dock's or a VPN's does.
    netns_exec A ip link add extra0 type veth peer name extra1
    netns_exec A ip link set extra0 up
    expect_allmulti extra0 on "an interface added while the listener runs"
    netns_exec A ip link del extra0
    sleep 1.5
    kill -0 "$listener" 2>/dev/null || fail "the listener ended when an interface went"
    kill -"$ending" "$listener"
    wait "$listener" 2>/dev/null || true
    listener=
    exec 3>&-
    expect_allmulti eth0 off "after the listener ended by SIG$ending"
    echo "ok: all multicast asked while running, for a new interface too, and given back after SIG$ending"
done
echo "PASS"
