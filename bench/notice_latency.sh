#!/bin/sh
# Median time from a neighbour the kernel learns to the notice of it: the real program in a network
# namespace, a bus and a recording notification service of this script's own, 20 neighbours added
# a little more than the least gap between quick checks apart. Root only; exits 77 otherwise.
# Usage: notice_latency.sh BRELLION NOTIFYRECORDER MAKEHISTORY
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
makehistory=$(realpath "$3")
# A device that gives no name is told once its notice has waited 2 s for one.
target=2.6
. "$(dirname "$0")/../tests/system/netns.sh"
. "$(dirname "$0")/../tests/system/privatebus.sh"
netns_require_root

work=$(mktemp -d)
stop_all() {
    [ -z "${app:-}" ] || kill "$app" 2>/dev/null || true
    privatebus_stop
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all

export XDG_CONFIG_HOME="$work/config"
privatebus_start "$work" "$recorder"
netns_switch
netns_host watcher 198.51.100.1/24
"$makehistory" "$work/data.qtx" 1 02-00-5e-00-00-01 198.51.100.1
before=$(stat -c %Y.%i "$work/data.qtx")
cd "$work"
QT_QPA_PLATFORM=offscreen netns_exec watcher "$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 100); do [ "$(stat -c %Y.%i data.qtx)" != "$before" ] && break; sleep 0.1; done

: >delays
for n in $(seq 10 29); do
    ip=198.51.100.$n
    added=$(date +%s.%N)
    ip -n "$(netns_name watcher)" neigh add "$ip" lladdr "02:00:5e:00:00:$n" dev eth0 nud permanent
    for _ in $(seq 200); do grep -q "IP $ip\$" notices && break; sleep 0.02; done
    told=$(grep "IP $ip\$" notices | head -n 1 | cut -f1)
    [ -n "$told" ] || { echo "no notice of $ip within 4 s"; cat notices app.log; exit 1; }
    awk -v a="$added" -v t="$told" 'BEGIN { printf "%.3f\n", t - a }' >>delays
    sleep 5.2
done
median=$(sort -n delays | awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }')
printf 'neighbour added to notice, median of %d: %.3f s (target <= %s s); slowest %s s\n' \
    "$(wc -l <delays)" "$median" "$target" "$(sort -n delays | tail -n 1)"
awk -v m="$median" -v t="$target" 'BEGIN { exit !(m <= t) }'
