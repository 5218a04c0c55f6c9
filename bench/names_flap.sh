#!/bin/sh
# One device renaming itself in a flood: host C sends 6,000 DHCP requests a second for SECONDS, each
# under a name never given before, to the whole program with its listener in host A. Shows the
# program's resident memory before, a third in and after, its growth a second over the last two
# thirds (target <= 50 kB/s), its share of a core (target <= 10 %), the time from the flood's
# start to `brellion --devices --json` listing one of those names (target <= 1 s, not once the
# flood ends), the bytes the program wrote meanwhile (its store and log included) and the name
# listed once it ends. Root only (exits 77
# otherwise); fails when a figure misses its target.
# Usage: names_flap.sh BRELLION NAMEFLOOD [SECONDS]
set -eu
program=$(realpath "$1")
nameflood=$(realpath "$2")
seconds=${3:-30}
rate=6000
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
running=
flood=
netns_trap '[ -z "$flood" ] || kill "$flood" 2>/dev/null || true; [ -z "$running" ] || kill "$running" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

# The machine's resolver is out of the namespace's reach, so the program is not sent to it.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
mkdir "$work/a"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program") >"$work/log" 2>&1 &
running=$!
for _ in $(seq 100); do [ -f "$work/a/ArpSeen.txt" ] && [ -f "$work/a/data.qtx" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/log"; echo "FAIL: the program started no listener"; exit 1; }
sleep 2

now_ns() { date +%s%N; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$running/status"; }
# The program's time on a processor, in clock ticks; its name holds no blank.
ticks() { awk '{ print $14 + $15 }' "/proc/$running/stat"; }
written() { awk '/^wchar:/ { print $2 }' "/proc/$running/io"; }
# The flooding device's name as `--devices` lists it, or nothing.
listed() {
    (cd "$work/a" && QT_QPA_PLATFORM=offscreen "$program" --devices --json) |
        grep -o '"auto_name": "device-0-[0-9]*"' | head -n 1 | sed 's/.*"\(device-0-[0-9]*\)"/\1/' || true
}

before=$(rss_kb)
ticks_before=$(ticks)
written_before=$(written)
start=$(now_ns)
netns_exec C "$nameflood" eth0 "$rate" "$seconds" 1 renaming >"$work/sent" &
flood=$!
first=
# The growth is taken over the flood's last two thirds, past the first device's first rows.
settled=
settled_at=$((start + seconds * 1000000000 / 3))
while kill -0 "$flood" 2>/dev/null; do
    if [ -z "$first" ] && [ -n "$(listed)" ]; then
        first=$((($(now_ns) - start) / 1000000))
    fi
    if [ -z "$settled" ] && [ "$(now_ns)" -ge "$settled_at" ]; then
        settled=$(rss_kb)
        settled_at=$(now_ns)
    fi
    sleep 0.1
done
wait "$flood" || { echo "FAIL: the sender failed"; exit 1; }
flood=
wall=$((($(now_ns) - start) / 1000000))
after=$(rss_kb)
ticks_after=$(ticks)
written_after=$(written)
steady=$((($(now_ns) - settled_at) / 1000000))
sleep 2
last=$(listed)

awk -v before="$before" -v settled="$settled" -v after="$after" -v wall="$wall" -v steady="$steady" -v first="${first:-none}" -v sent="$(cat "$work/sent")" \
    -v last="$last" -v written=$((written_after - written_before)) -v cpu=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" '
    function row(text, value, unit, target, met) {
        printf "%-62s %9.1f %-5s target %s%s\n", text, value, unit, target, met ? "" : "  MISSED"
        missed += !met
    }
    BEGIN {
        printf "\n%d DHCP requests from one device, each with a new name, in %.1f s:\n", sent, wall / 1000
        printf "%-62s %9d kB -> %d kB -> %d kB\n", "program resident memory, before -> a third in -> after", before,
            settled, after
        row("its growth a second over the last two thirds", (after - settled) / (steady / 1000), "kB/s", "<= 50 kB/s",
            (after - settled) / (steady / 1000) <= 50)
        printf "%-62s %9.1f kB/s\n", "program writes over the flood", written / 1024 / (wall / 1000)
        row("program share of a core over the flood", 100 * cpu / hz / (wall / 1000), "%", "<= 10 %",
            100 * cpu / hz / (wall / 1000) <= 10)
        if (first == "none") {
            printf "%-62s %9s        target <= 1000 ms  MISSED\n", "flood start to a name listed by --devices", "never"
            missed++
        } else
            row("flood start to a name listed by --devices", first, "ms", "<= 1000 ms", first <= 1000)
        printf "%-62s %9s\n", "name listed 2 s after the flood (the last sent: device-0-" sent - 1 ")", last
        exit missed > 0
    }'
