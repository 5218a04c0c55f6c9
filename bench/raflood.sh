#!/bin/sh
# A flood of forged router advertisements, each from a hardware address never seen before, from host
# C while the whole program runs in host A of a namespace network. Counts the IPv6 devices and
# events the store gains and the kernel's IPv6 neighbours in A; a namespace's table ignores
# gc_thresh3, so the kernel keeps every forged router. Root only (exits 77 otherwise); fails when
# the store gains more devices than the bucket.
# Usage: raflood.sh BRELLION RAFLOOD [FRAMES-PER-SECOND] [SECONDS]
set -eu
program=$(realpath "$1")
raflood=$(realpath "$2")
rate=${3:-5000}
seconds=${4:-20}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
    "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/brellion.sqlite" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/brellion.sqlite" ] || { cat "$work/log"; echo "FAIL: the program did not start"; exit 1; }
sleep 2
store() { sqlite3 -readonly "$work/a/brellion.sqlite" "$1"; }
devices_before=$(store "SELECT count(DISTINCT mac) FROM addresses6")
events_before=$(store "SELECT count(*) FROM events")
netns_exec C "$raflood" eth0 "$rate" "$seconds" >"$work/sent"
kernel=$(netns_exec A ip -6 neigh show dev eth0 | grep -c lladdr || true)
# Two minutes' checks read the kernel's table after the flood.
sleep 125
devices=$(($(store "SELECT count(DISTINCT mac) FROM addresses6") - devices_before))
events=$(($(store "SELECT count(*) FROM events") - events_before))
awk -v sent="$(cat "$work/sent")" -v rate="$rate" -v seconds="$seconds" -v kernel="$kernel" -v devices="$devices" \
    -v events="$events" '
    BEGIN {
        printf "\n%d forged routers at %d frames/s for %d s, %d in the kernel'"'"'s table at its end:\n", sent, rate, seconds, kernel
        printf "%-62s %9d      target <= 1024%s\n", "IPv6 devices the store gained", devices, devices <= 1024 ? "" : "  MISSED"
        printf "%-62s %9d\n", "events the store gained", events
        exit devices > 1024
    }'
