#!/bin/sh
# The listener side by side with Debian's arpalert and arpwatch on the same frames: each runs in a
# host of its own on one namespace switch while host C sends new pairs 10 ms, 250 ms and 1 s apart
# (30, 20 and 10 of them), then bursts of new senders, each burst's senders new (by default 20 s at
# 1,000 a second, 3 s at 10,000 and 2 s at 50,000; with RATE and SECONDS that one burst alone: the
# million-pair run is RATE 2500, SECONDS 400). Each program's report of a new pair (the listener's
# "new" line, arpalert's log line, arpwatch's report) is stamped as it arrives; shows the median and
# maximum from frame to report at each spacing, the pairs each reported of each burst and its CPU
# time per frame there (from the burst's start to the next, in clock ticks), its CPU time over the
# run and its resident memory at start, at the end and at its peak (a write's copy, for the listener).
# The listener runs with its cap and bucket above the run, the million-pair run's 60 spacing pairs
# included, as the peers have no admission: 2^20, the cap the table of senders heard once is sized
# for at a million, so that the figure is of the pairs, not of a larger table of senders. Root
# only; exits 77 without arpalert, arpwatch or perl (installed by `make deps-test`).
# Usage: listen_peers.sh BRELLION-LISTEN ARPPAIRS ARPFLOOD [RATE SECONDS]
set -eu
helper=$(realpath "$1")
arppairs=$(realpath "$2")
arpflood=$(realpath "$3")
if [ $# -ge 4 ]; then bursts="$4:${5:-2}"; else bursts="1000:20 10000:3 50000:2"; fi
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root
for tool in arpalert arpwatch perl stdbuf; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
pids=
netns_trap 'for pid in $pids; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 203.0.113.250/24
netns_host P 203.0.113.251/24
netns_host W 203.0.113.252/24
netns_host C 203.0.113.253/24

# Runs a program that writes its process id to the file first.
noting() { sh -c 'echo $$ >"$0"; exec "$@"' "$@"; }
# Every line stamped with the time it arrived, in nanoseconds.
stamp() { perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%d %s", time * 1e9, $_'; }

mkdir "$work/a"
mkfifo "$work/in" "$work/p.log"
(cd "$work/a" && noting "$work/a.pid" ip netns exec "$(netns_name A)" "$helper" --max-pairs 1048576 --burst 1048576) \
    <"$work/in" 2>"$work/a.err" | stamp >"$work/a.lines" &
exec 3>"$work/in"
# arpalert's log, without syslog, into a pipe that stamps it; no flood damping, every new pair logged.
cat >"$work/arpalert.conf" <<CONF
maclist file = "$work/allow"
maclist alert file = "$work/deny"
maclist leases file = "$work/leases"
lock file = "$work/arpalert.pid"
use syslog = false
log file = "$work/p.log"
log level = 6
user = root
daemon = false
catch only arp = true
anti flood interval = 0
anti flood global = 100000000
max entry = 1000000
max request = 100000000
log new address = true
alert on new address = false
mod on new address = false
ignore me = true
CONF
touch "$work/allow" "$work/deny" "$work/leases" "$work/arp.dat"
stamp <"$work/p.log" >"$work/p.lines" &
ip netns exec "$(netns_name P)" arpalert -F -f "$work/arpalert.conf" -i eth0 >/dev/null 2>"$work/p.err" &
arpalert=$!
pids="$pids $arpalert"
# arpwatch in its debugging mode reports on its standard output rather than by mail.
noting "$work/w.pid" ip netns exec "$(netns_name W)" stdbuf -oL arpwatch -d -N -f "$work/arp.dat" -i eth0 -u root \
    2>"$work/w.err" | stamp >"$work/w.lines" &
sleep 2
listener=$(cat "$work/a.pid")
arpwatch=$(cat "$work/w.pid")
pids="$pids $listener $arpwatch"
for pid in $pids; do kill -0 "$pid" 2>/dev/null || { cat "$work"/*.err; echo "FAIL: a program did not start"; exit 1; }; done
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss="$(rss_kb "$listener") $(rss_kb "$arpalert") $(rss_kb "$arpwatch")"
ticks_before="$(ticks "$listener") $(ticks "$arpalert") $(ticks "$arpwatch")"

: >"$work/sent"
first=1
for group in "10 30" "250 20" "1000 10"; do
    set -- $group
    netns_exec C "$arppairs" eth0 "$1" "$2" "$first" | sed "s/^/$1 /" >>"$work/sent"
    first=$((first + $2))
    sleep 2.1
done
# Each burst's senders numbered past those before, so that every one is new to every program.
next=1000000
: >"$work/bursts"
for burst in $bursts; do
    before="$(ticks "$listener") $(ticks "$arpalert") $(ticks "$arpwatch")"
    sent=$(netns_exec C "$arpflood" eth0 "${burst%:*}" "${burst#*:}" "$next")
    sleep 5
    echo "${burst%:*} $next $sent $before $(ticks "$listener") $(ticks "$arpalert") $(ticks "$arpwatch")" >>"$work/bursts"
    next=$((next + sent))
done
ticks_after="$(ticks "$listener") $(ticks "$arpalert") $(ticks "$arpwatch")"
rss_end="$(rss_kb "$listener") $(rss_kb "$arpalert") $(rss_kb "$arpwatch")"
rss_peak="$(peak_kb "$listener") $(peak_kb "$arpalert") $(peak_kb "$arpwatch")"

# Reports by hardware address, in the listener's spelling.
awk '$2 == "new" { print $1, $4 }' "$work/a.lines" >"$work/a.new"
awk '/type=new,/ { match($0, /mac=[0-9a-f:]+/); mac = substr($0, RSTART + 4, RLENGTH - 4); gsub(":", "-", mac); print $1, mac }' \
    "$work/p.lines" >"$work/p.new"
awk '/ethernet address:/ { mac = $NF; gsub(":", "-", mac); print $1, mac }' "$work/w.lines" >"$work/w.new"

awk -v rss="$rss" -v rss_end="$rss_end" -v rss_peak="$rss_peak" -v before="$ticks_before" -v after="$ticks_after" -v hz="$(getconf CLK_TCK)" '
    FILENAME == ARGV[1] { sent[$4] = $2; spacing[$4] = $1; next }
    FILENAME == ARGV[2] {
        bursts++; rate[bursts] = $1; first[bursts] = $2; count[bursts] = $3
        for (p = 1; p <= 3; p++) cpu[bursts, p] = $(6 + p) - $(3 + p)
        next
    }
    # The number a forged hardware address 02-5e-.. was made from.
    function number(mac,    i, n) {
        n = 0
        for (i = 7; i <= 17; i++) if (substr(mac, i, 1) != "-") n = n * 16 + index("0123456789abcdef", substr(mac, i, 1)) - 1
        return n
    }
    {
        program = FILENAME ~ /a\.new$/ ? 1 : FILENAME ~ /p\.new$/ ? 2 : 3
        if (($2 in sent) && !((program, $2) in told)) {
            told[program, $2] = 1
            s = spacing[$2]
            n[program, s]++
            d[program, s, n[program, s]] = ($1 - sent[$2]) / 1e6
        } else if ($2 ~ /^02-5e-/ && !((program, $2) in told)) {
            told[program, $2] = 1
            k = number($2)
            for (q = 1; q <= bursts; q++) if (k >= first[q] && k < first[q] + count[q]) flooded[program, q]++
        }
    }
    function stats(p, s,    i, j, x, count) {
        count = n[p, s]
        for (i = 1; i <= count; i++) t[i] = d[p, s, i]
        for (i = 2; i <= count; i++) for (j = i; j > 1 && t[j - 1] > t[j]; j--) { x = t[j]; t[j] = t[j - 1]; t[j - 1] = x }
        return count == 0 ? "      none" : sprintf("%6.1f/%6.1f", t[int((count + 1) / 2)], t[count])
    }
    END {
        split("brellion-listen arpalert arpwatch", names, " ")
        split(rss, memory, " "); split(rss_end, last, " "); split(rss_peak, peak, " "); split(before, b, " "); split(after, a, " ")
        printf "\n%-44s %-16s %-16s %-16s\n", "frame to report, median/max ms", names[1], names[2], names[3]
        split("10 250 1000", spacings, " ")
        for (k = 1; k <= 3; k++)
            printf "%-44s %-16s %-16s %-16s\n", sprintf("new pairs %d ms apart", spacings[k]), stats(1, spacings[k]),
                stats(2, spacings[k]), stats(3, spacings[k])
        for (q = 1; q <= bursts; q++) {
            printf "%-44s %-16d %-16d %-16d\n", sprintf("of %d new senders at %d/s, reported", count[q], rate[q]),
                flooded[1, q], flooded[2, q], flooded[3, q]
            printf "%-44s %-16.2f %-16.2f %-16.2f\n", sprintf("CPU per frame at %d/s, us", rate[q]),
                cpu[q, 1] / hz / count[q] * 1e6, cpu[q, 2] / hz / count[q] * 1e6, cpu[q, 3] / hz / count[q] * 1e6
        }
        printf "%-44s %-16.2f %-16.2f %-16.2f\n", "CPU over the run, s", (a[1] - b[1]) / hz, (a[2] - b[2]) / hz,
            (a[3] - b[3]) / hz
        printf "%-44s %-16d %-16d %-16d\n", "resident memory at start, kB", memory[1], memory[2], memory[3]
        printf "%-44s %-16d %-16d %-16d\n", "resident memory at the end, kB", last[1], last[2], last[3]
        printf "%-44s %-16d %-16d %-16d\n", "resident memory at its peak, kB", peak[1], peak[2], peak[3]
    }' "$work/sent" "$work/bursts" "$work/a.new" "$work/p.new" "$work/w.new"
