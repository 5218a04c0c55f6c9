#!/bin/sh
# A fresh start of brellion --headless under umask 022 in an empty folder: the device store, its
# journals and the listener's ArpSeen.txt are the user's alone (who was home when), while data.qtx
# keeps the mode any new file gets, 0666 less the umask, as users rely on.
# Usage: filemodes_netns_test.sh BRELLION
set -eu
program=$(realpath "$1")
. "$(dirname "$0")/netns.sh"
netns_require_root

work=$(mktemp -d)
app=
stop_all() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
netns_switch
netns_host watcher 198.51.100.1/24
# An entry for the first check to save, so that data.qtx is made.
ip -n "$(netns_name watcher)" neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev eth0 nud permanent

mkdir "$work/folder"
cd "$work/folder"
umask 022
ip netns exec "$(netns_name watcher)" env -u DISPLAY -u WAYLAND_DISPLAY "$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do [ -f data.qtx ] && [ -f ArpSeen.txt ] && [ -f brellion.sqlite-wal ] && break; sleep 0.1; done
for file in data.qtx ArpSeen.txt brellion.sqlite brellion.sqlite-wal brellion.sqlite-shm; do
    [ -f "$file" ] || fail "the first start left no $file"
done

for expected in data.qtx:644 ArpSeen.txt:600 brellion.sqlite:600 brellion.sqlite-wal:600 brellion.sqlite-shm:600; do
    file=${expected%:*}
    mode=$(stat -c %a "$file")
    [ "$mode" = "${expected#*:}" ] || fail "$file is of mode $mode, not ${expected#*:}"
done
echo "ok: the store, its journals and ArpSeen.txt are 0600, data.qtx 0644 under umask 022"
