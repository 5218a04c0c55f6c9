#!/bin/sh
# A flood of forged router advertisements, each from a hardware address never seen before, from host
# C while the whole program runs in host A of a namespace network. Counts the IPv6 devices, the
# addresses6 rows and the events the store gains, the notices told (with NOTIFYRECORDER, on a bus of
# the script's own), the store's size with its write-ahead log, and the program's resident memory
# before, at its peak and two minutes after; with "headless" the collector runs instead of the
# window (no notices). A namespace's table ignores gc_thresh3, so the kernel keeps every forged
# router. Root only (exits 77 otherwise); fails when the store gains more devices than the bucket.
# Usage: raflood.sh BRELLION RAFLOOD [FRAMES-PER-SECOND] [SECONDS] [NOTIFYRECORDER|-] [window|headless]
set -eu
program=$(realpath "$1")
raflood=$(realpath "$2")
rate=${3:-5000}
seconds=${4:-20}
recorder=${5:--}
mode=${6:-window}
. "$(dirname "$0")/../tests/system/netns.sh"
. "$(dirname "$0")/../tests/system/privatebus.sh"
netns_require_root

work=$(mktemp -d)
running=
stop_all() {
    [ -z "$running" ] || kill "$running" 2>/dev/null || true
    privatebus_stop
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all
export XDG_CONFIG_HOME="$work/config"
if [ "$recorder" != - ] && [ "$mode" = window ]; then
    privatebus_start "$work" "$(realpath "$recorder")"
    : >"$work/notices"
fi
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
headless=
[ "$mode" = headless ] && headless=--headless
# exec keeps the program's process id the one started here; the collector becomes brellion-headless.
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program" $headless) \
    >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/brellion.sqlite" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/brellion.sqlite" ] || { cat "$work/log"; echo "FAIL: the program did not start"; exit 1; }
sleep 2
store() { sqlite3 -readonly "$work/a/brellion.sqlite" "$1"; }
rss_kb() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$running/status"; }
bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }
notices() { [ -f "$work/notices" ] && wc -l <"$work/notices" || echo 0; }
devices_before=$(store "SELECT count(DISTINCT mac) FROM addresses6")
rows_before=$(store "SELECT count(*) FROM addresses6")
events_before=$(store "SELECT count(*) FROM events")
notices_before=$(notices)
rss_before=$(rss_kb VmRSS)
netns_exec C "$raflood" eth0 "$rate" "$seconds" >"$work/sent"
kernel=$(netns_exec A ip -6 neigh show dev eth0 | grep -c lladdr || true)
# Two minutes' checks read the kernel's table after the flood.
sleep 125
devices=$(($(store "SELECT count(DISTINCT mac) FROM addresses6") - devices_before))
rows=$(($(store "SELECT count(*) FROM addresses6") - rows_before))
events=$(($(store "SELECT count(*) FROM events") - events_before))
told=$(($(notices) - notices_before))
[ "$mode" = window ] && [ "$recorder" != - ] || told=-1
store_kb=$((($(bytes "$work/a/brellion.sqlite") + $(bytes "$work/a/brellion.sqlite-wal")) / 1024))
wal_kb=$(($(bytes "$work/a/brellion.sqlite-wal") / 1024))
awk -v sent="$(cat "$work/sent")" -v rate="$rate" -v seconds="$seconds" -v kernel="$kernel" -v devices="$devices" \
    -v rows="$rows" -v events="$events" -v told="$told" -v store="$store_kb" -v wal="$wal_kb" -v mode="$mode" \
    -v before="$rss_before" -v peak="$(rss_kb VmHWM)" -v after="$(rss_kb VmRSS)" '
    BEGIN {
        printf "\n%d forged routers at %d frames/s for %d s, %d in the kernel'"'"'s table at its end (%s):\n", sent,
            rate, seconds, kernel, mode
        printf "%-62s %9d      target <= 1024%s\n", "IPv6 devices the store gained", devices, devices <= 1024 ? "" : "  MISSED"
        printf "%-62s %9d\n", "addresses6 rows the store gained", rows
        printf "%-62s %9d\n", "events the store gained", events
        if (told >= 0)
            printf "%-62s %9d\n", "notices told", told
        printf "%-62s %9d kB (%d kB of it the write-ahead log)\n", "store with its write-ahead log after", store, wal
        printf "%-62s %9d kB -> peak %d kB -> %d kB\n", "program resident memory, before -> after", before, peak, after
        exit devices > 1024
    }'
