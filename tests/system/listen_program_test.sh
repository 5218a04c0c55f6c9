#!/bin/sh
# The whole program with its ARP listener in host A of three on one bridge: devices A never talks to
# reach its history within seconds, and without the capability the kernel table is still recorded.
set -eu
program=$1
. "$(dirname "$0")/netns.sh"
netns_require_root
command -v arping >/dev/null || { echo "SKIP: needs arping (iputils-arping)"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: needs setpriv (util-linux)"; exit 77; }

work=$(mktemp -d)
# The unprivileged program must reach its folder by its full path too.
chmod 755 "$work"
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; rm -rf "$work"'
fail() {
    echo "FAIL: $*"
    for file in "$work"/*/ArpCache.txt "$work"/*/ArpSeen.txt "$work"/*.log; do [ ! -f "$file" ] || { echo "--- $file"; cat "$file"; }; done
    exit 1
}

netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
netns_host C 198.51.100.3/24
mac_c=$(netns_mac C | tr : -)

# Records of an address in a data file, by its text in the records.
records() {
    grep -ao -- "$1" "$2" 2>/dev/null | wc -l
}

# Waits up to $3 seconds for at least $2 records of address $1 in folder $4's history.
expect_records() {
    for _ in $(seq $(($3 * 10))); do
        [ "$(records "$1" "$4/data.qtx")" -ge "$2" ] && return 0
        sleep 0.1
    done
    fail "$5: not $2 records of $1 in data.qtx within $3 s"
}

start() {
    folder=$1
    shift
    mkdir -p "$folder"
    chmod 777 "$folder"
    (cd "$folder" && exec ip netns exec "$(netns_name A)" "$@" env QT_QPA_PLATFORM=offscreen HOME="$folder" \
        XDG_RUNTIME_DIR="$folder" "$program") >"$folder.log" 2>&1 &
    running=$!
    for _ in $(seq 100); do [ -f "$folder/data.qtx" ] && return 0; sleep 0.1; done
    fail "the program in $folder saved no history after its first check"
}

start "$work/a"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || fail "the program started no listener"

netns_exec C bash -c 'echo hello >/dev/udp/198.51.100.2/9'
expect_records "$mac_c" 1 5 "$work/a" "a device A never talked to"
! netns_exec A grep -q '^198\.51\.100\.3 ' /proc/net/arp || fail "A's own neighbour table lists C, so it proves nothing"
echo "ok: C reaches A's history from its broadcast alone"

netns_exec C ip addr del 198.51.100.3/24 dev eth0
netns_exec C ip addr add 198.51.100.33/24 dev eth0
netns_exec C arping -q -U -c 1 -w 1 -I eth0 198.51.100.33 || true
# Checks started by sightings keep 5 s apart.
expect_records "$mac_c" 2 8 "$work/a" "a gratuitous announcement of a new IP"
echo "ok: a gratuitous announcement of a new IP is a change of IP"
kill "$running"
wait "$running" || true
running=

# Without the capability the listener refuses, the window says so, and the kernel table still counts.
# The build may lie where another user cannot reach, so that user runs a copy of the program.
mkdir "$work/bin"
cp "$program" "$(dirname "$program")/brellion-listen" "$work/bin/"
cp -R "$(dirname "$program")/capture" "$work/bin/"
chmod -R a+rX "$work/bin"
program=$work/bin/brellion
netns_exec A ip neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev eth0 nud permanent
start "$work/unprivileged" setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all
expect_records 02-00-5e-00-00-09 1 5 "$work/unprivileged" "the kernel table without the listener"
[ ! -e "$work/unprivileged/ArpSeen.txt" ] || fail "a listener without the capability wrote ArpSeen.txt"
echo "ok: without the capability the kernel table is recorded"
