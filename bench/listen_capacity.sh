#!/bin/sh
# How many of a burst of new senders the listener keeps: host C sends 10,000 frames a second, each
# from a sender never seen before, for 5 s, to the listener in host A with its cap and bucket set
# above the run's numbers. Root only (exits 77 otherwise); fails when a pair is missing from
# ArpSeen.txt.
# Usage: listen_capacity.sh BRELLION-LISTEN ARPFLOOD [FRAMES-PER-SECOND] [SECONDS]
set -eu
helper=$(realpath "$1")
arpflood=$(realpath "$2")
rate=${3:-10000}
seconds=${4:-5}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

frames=$((rate * seconds))
mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --max-pairs "$frames" --burst "$frames") \
    <"$work/in" >/dev/null 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/err"; echo "FAIL: the listener did not start"; exit 1; }
ticks_before=$(awk '{ print $14 + $15 }' "/proc/$listener/stat")
netns_exec C "$arpflood" eth0 "$rate" "$seconds" >"$work/sent"
sleep 2
ticks=$(($(awk '{ print $14 + $15 }' "/proc/$listener/stat") - ticks_before))
kept=$(grep -c '^  203\.0\.113\.' "$work/a/ArpSeen.txt" || true)
awk -v kept="$kept" -v sent="$(cat "$work/sent")" -v rate="$rate" -v ticks="$ticks" -v hz="$(getconf CLK_TCK)" '
    BEGIN {
        share = 100 * kept / sent
        printf "\n%-62s %9.2f %%   (%d of %d at %d frames/s)  target 100 %%%s\n",
            "new senders kept in ArpSeen.txt", share, kept, sent, rate, kept == sent ? "" : "  MISSED"
        printf "%-62s %9.2f us\n", "listener CPU per frame", 1e6 * ticks / hz / sent
        exit kept == sent ? 0 : 1
    }'
