#!/bin/sh
# A flood of forged ARP senders, each frame from a hardware address never seen before, from host C
# while the whole program runs in host A of a namespace network; halfway, host B announces itself
# once. Measures the listener's share of a core and its writes, the history's growth, the program's
# memory growth and how soon B, announcing itself twice, reaches the history. Root only (exits 77 otherwise); fails when a
# figure misses its target.
# Usage: flood.sh BRELLION ARPFLOOD ARPSEND [FRAMES-PER-SECOND] [SECONDS]
set -eu
program=$(realpath "$1")
arpflood=$(realpath "$2")
arpsend=$(realpath "$3")
rate=${4:-20000}
seconds=${5:-30}
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
netns_trap '[ -z "$running" ] || kill "$running" 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
netns_host C 198.51.100.3/24
mac_b=$(netns_mac B | tr : -)

mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
    "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }
sleep 1
program_pid=$(pgrep -f -x "$program" | head -n 1)
listener=$(pgrep -P "$program_pid" -f brellion-listen | head -n 1)
[ -n "$listener" ] || { echo "FAIL: no listener found"; exit 1; }

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
written() { awk '/^wchar:/ { print $2 }' "/proc/$1/io"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
records() { echo $(($(stat -c %s "$work/a/data.qtx") / 48)); }

ticks_before=$(ticks "$listener")
written_before=$(written "$listener")
rss_before=$(rss_kb "$program_pid")
records_before=$(records)
netns_exec C "$arpflood" eth0 "$rate" "$seconds" >"$work/sent" &
flooder=$!
sleep $((seconds / 2))
# B announces itself twice, as a device taking an address does.
start=$(date +%s%N)
netns_exec B "$arpsend" eth0 198.51.100.2
(sleep 0.5 && netns_exec B "$arpsend" eth0 198.51.100.2) &
until grep -qa -- "$mac_b" "$work/a/data.qtx"; do
    [ $(($(date +%s%N) - start)) -lt 10000000000 ] || break
    sleep 0.01
done
found_ms=$((($(date +%s%N) - start) / 1000000))
grep -qa -- "$mac_b" "$work/a/data.qtx" || found_ms=-1
wait "$flooder"
# The last check after the flood has ended.
sleep 2
hz=$(getconf CLK_TCK)
awk -v ticks=$(($(ticks "$listener") - ticks_before)) -v hz="$hz" -v seconds="$seconds" \
    -v written=$(($(written "$listener") - written_before)) -v grown=$(($(rss_kb "$program_pid") - rss_before)) \
    -v records=$(($(records) - records_before)) -v found="$found_ms" -v sent="$(cat "$work/sent")" -v rate="$rate" '
    function row(text, value, unit, target, met) {
        printf "%-62s %9.1f %-4s target %s%s\n", text, value, unit, target, met ? "" : "  MISSED"
        missed += !met
    }
    BEGIN {
        printf "\n%d forged senders at %d frames/s for %d s:\n", sent, rate, seconds
        cpu = 100 * ticks / hz / (seconds + 2)
        row("listener share of a core during the flood", cpu, "%", "<= 5 %", cpu <= 5)
        kbs = written / 1024 / (seconds + 2)
        row("listener writes during the flood", kbs, "KB/s", "<= 100 KB/s", kbs <= 100)
        row("history growth (records)", records, "", "<= 4096", records <= 4096)
        mb = grown / 1024
        row("program memory growth", mb, "MB", "<= 5 MB", mb <= 5)
        row("a real new device in the history (-1: never)", found, "ms", "<= 2000 ms", found >= 0 && found <= 2000)
        exit missed > 0
    }'
