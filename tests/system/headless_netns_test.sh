#!/bin/sh
# brellion --headless in a network namespace with no display at all: it loads no GUI module, its
# first check leaves the capture file, a second one or a window on the folder is refused, a neighbour the kernel
# learns is told as a line on standard error and runs the event command, and SIGTERM ends it with 0.
# Usage: headless_netns_test.sh BRELLION MAKEHISTORY
set -eu
program=$(realpath "$1")
makehistory=$(realpath "$2")
. "$(dirname "$0")/netns.sh"
netns_require_root
[ -x "$(dirname "$program")/brellion-headless" ] || { echo "FAIL: no brellion-headless beside $program"; exit 1; }

work=$(mktemp -d)
stop_all() {
    [ -z "${app:-}" ] || kill "$app" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}

# The event command writes its environment to a file named by the event and the IP.
cat >"$work/record" <<'SCRIPT'
#!/bin/sh
env | grep '^BRELLION_' >"$0-$BRELLION_EVENT-$BRELLION_IP"
SCRIPT
chmod 700 "$work/record"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=false\n[site]\nname=cellar\n[events]\ncommand=%s\n' "$work/record" \
    >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
netns_switch
netns_host watcher 198.51.100.1/24

# An old history, so that a new device is told at once rather than gathered.
mkdir "$work/folder"
"$makehistory" "$work/folder/data.qtx" 1 02-00-5e-00-00-01 198.51.100.1
cd "$work/folder"
# Not through netns_exec, a shell function, so that $! is the collector itself.
ip netns exec "$(netns_name watcher)" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
    "$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do [ -f ArpCache.txt ] && break; sleep 0.1; done
[ -f ArpCache.txt ] || fail "the first check left no capture file"
kill -0 "$app" 2>/dev/null || fail "the collector ended"
grep -q brellion-headless "/proc/$app/cmdline" || fail "brellion --headless did not become brellion-headless"
! grep -q libQt6Widgets "/proc/$app/maps" || fail "the collector loaded libQt6Widgets"
! grep -q libQt6Gui "/proc/$app/maps" || fail "the collector loaded libQt6Gui"
echo "ok: checking without Qt's widget or GUI module"

status=0
timeout 10 env -u DISPLAY "$program" --headless 2>"$work/second.log" || status=$?
[ "$status" -eq 1 ] && grep -q 'already running' "$work/second.log" ||
    fail "a second collector on the folder ended with $status: $(cat "$work/second.log")"
echo "ok: a second collector on the folder is refused"

status=0
timeout 10 env QT_QPA_PLATFORM=offscreen "$program" 2>"$work/window.log" || status=$?
[ "$status" -eq 1 ] && grep -q 'without a display' "$work/window.log" ||
    fail "a window on the collector's folder ended with $status: $(cat "$work/window.log")"
echo "ok: a window on the collector's folder says the folder is watched without a display"

ip -n "$(netns_name watcher)" neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev eth0 nud permanent
# A device that gives no name is told once the notice has waited two seconds for one.
for _ in $(seq 100); do grep -q '198\.51\.100\.9' "$work/app.log" && break; sleep 0.05; done
line=$(grep '198\.51\.100\.9' "$work/app.log" | head -n 1) || fail "no notice line within 5 s"
printf '%s\n' "$line" | grep -q '^New device on the network: .*02-00-5e-00-00-09' ||
    fail "not a one-line new device notice: $line"
echo "ok: $line"

told="$work/record-new_device-198.51.100.9"
for _ in $(seq 50); do [ -s "$told" ] && break; sleep 0.1; done
[ -s "$told" ] || fail "the event command did not run for the new device"
grep -qx 'BRELLION_MAC=02-00-5e-00-00-09' "$told" && grep -qx 'BRELLION_SITE=cellar' "$told" ||
    fail "the event command was told: $(cat "$told")"
echo "ok: the event command ran for the new device"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "SIGTERM ended the collector with $status"
sqlite3 brellion.sqlite "SELECT count(*) FROM events WHERE kind = 1" | grep -qx '[1-9][0-9]*' ||
    fail "the store holds no new device event after the end"
echo "PASS"
