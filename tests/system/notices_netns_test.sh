#!/bin/sh
# The real program in a network namespace with the default capture script, a bus of the test's
# own and a recording notification service: a neighbour the kernel learns is told within 4 s: the notice waits 2 s for a name the device may give.
# Usage: notices_netns_test.sh BRELLION NOTIFYRECORDER MAKEHISTORY
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
makehistory=$(realpath "$3")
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
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}

export XDG_CONFIG_HOME="$work/config"
privatebus_start "$work" "$recorder"
netns_switch
netns_host watcher 198.51.100.1/24

# An old history, so that a new device is told at once rather than gathered.
"$makehistory" "$work/data.qtx" 1 02-00-5e-00-00-01 198.51.100.1
before=$(stat -c %Y.%i "$work/data.qtx")
cd "$work"
QT_QPA_PLATFORM=offscreen netns_exec watcher "$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 100); do [ "$(stat -c %Y.%i data.qtx)" != "$before" ] && break; sleep 0.1; done
[ "$(stat -c %Y.%i data.qtx)" != "$before" ] || fail "the first check did not save the history"
kill -0 "$app" 2>/dev/null || fail "the program ended"

added=$(date +%s.%N)
ip -n "$(netns_name watcher)" neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev eth0 nud permanent
# A device that gives no name is told once the notice has waited two seconds for one.
for _ in $(seq 80); do grep -q '198\.51\.100\.9' notices 2>/dev/null && break; sleep 0.05; done
line=$(grep '198\.51\.100\.9' notices 2>/dev/null | head -n 1) || fail "no notice within 4 s"
told=$(printf '%s\n' "$line" | cut -f1)
delay=$(awk -v a="$added" -v t="$told" 'BEGIN { printf "%.3f", t - a }')
echo "notice $delay s after the neighbour was added: $line"
awk -v d="$delay" 'BEGIN { exit !(d <= 4) }' || fail "the notice came after $delay s"
printf '%s\n' "$line" | grep -q 'New device on the network' || fail "not a new device notice"
echo "PASS"
