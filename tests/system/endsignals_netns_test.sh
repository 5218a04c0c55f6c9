#!/bin/sh
# The window on the offscreen platform and the collector without a display, each ended as logout,
# shutdown, Ctrl+C or a closed terminal end it (SIGTERM, SIGINT, SIGHUP): it ends with 0, its
# listener with it, and the store holds the last-seen time of a device heard since the store's last
# write, which only the end writes.
# Usage: endsignals_netns_test.sh BRELLION MAKESTORE ARPSEND
set -eu
program=$(realpath "$1")
makestore=$(realpath "$2")
arpsend=$(realpath "$3")
. "$(dirname "$0")/netns.sh"
. "$(dirname "$0")/privatebus.sh"
netns_require_root
command -v sqlite3 >/dev/null || { echo "SKIP: needs sqlite3"; exit 77; }

work=$(mktemp -d)
stop_all() {
    [ -z "${app:-}" ] || kill -KILL "$app" 2>/dev/null || true
    privatebus_stop
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$folder/app.log" 2>/dev/null || true
    echo "--- store:"; sqlite3 "$folder/brellion.sqlite" "SELECT * FROM sightings" 2>&1 || true
    exit 1
}

export XDG_CONFIG_HOME="$work/config"
privatebus_start "$work"
netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
mac_b=02:00:5e:00:01:02
netns_exec B ip link set eth0 address "$mac_b"

# case: how the program is started, and the signal that ends it
for case in "window TERM" "window INT" "window HUP" "collector TERM" "collector INT" "collector HUP"; do
    kind=${case% *}
    signal=${case#* }
    folder="$work/$kind-$signal"
    mkdir "$folder"
    # Here two minutes ago, so that hearing it again changes no state and waits for the next flush.
    "$makestore" "$folder" "$mac_b" 198.51.100.2 $(($(date +%s) - 120))
    cd "$folder"
    # Not through netns_exec, a shell function, so that $! is the program itself.
    if [ "$kind" = window ]; then
        ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen "$program" >app.log 2>&1 &
    else
        ip netns exec "$(netns_name A)" env -u DISPLAY -u WAYLAND_DISPLAY "$program" --headless >app.log 2>&1 &
    fi
    app=$!
    for _ in $(seq 100); do [ -f data.qtx ] && [ -f ArpSeen.txt ] && break; sleep 0.1; done
    [ -f ArpSeen.txt ] || fail "$kind, SIG$signal: the program started no listener"
    heard=$(date +%s)
    netns_exec B "$arpsend" eth0 198.51.100.2
    for _ in $(seq 50); do grep -q '198\.51\.100\.2 ' ArpSeen.txt && break; sleep 0.1; done
    grep -q '198\.51\.100\.2 ' ArpSeen.txt || fail "$kind, SIG$signal: the listener did not hear B"
    # The listener tells the program once its file is written.
    sleep 1
    kill -"$signal" "$app"
    status=0
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "SIG$signal ended the $kind with $status"
    [ -z "$(ip netns pids "$(netns_name A)")" ] || fail "$kind, SIG$signal: the listener runs on: $(ip netns pids "$(netns_name A)")"
    last=$(sqlite3 brellion.sqlite "SELECT last_seen FROM sightings WHERE mac = $((0x02005e000102)) AND ip = $((198 << 24 | 51 << 16 | 100 << 8 | 2))")
    [ "${last:-0}" -ge "$heard" ] || fail "$kind, SIG$signal: B last seen at ${last:-never} in the store, heard at $heard"
    echo "ok: SIG$signal ends the $kind with 0 and B's last-seen time $last in the store"
done
echo "PASS"
