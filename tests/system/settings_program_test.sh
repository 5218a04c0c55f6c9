#!/bin/sh
# The collector without a display names each setting it refused once on standard error, never the
# password of a connection string, and runs on with the defaults: the listener is not handed a
# figure it would end on.
# Usage: settings_program_test.sh BRELLION-HEADLESS
set -eu
program=$(realpath "$1")
work=$(mktemp -d)
app=
stop_all() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_all EXIT INT TERM
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}

export XDG_CONFIG_HOME="$work/config" LC_ALL=C LANGUAGE=
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
cat >"$XDG_CONFIG_HOME/Brellion/Brellion.conf" <<'CONF'
[names]
lookUpDNS=false
[listener]
maxPairs=-3
[presence]
awayMinutes=abc
[central]
url="host=127.0.0.1 password=s3cret"
CONF

cd "$work/folder"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do [ -f ArpCache.txt ] && break; sleep 0.1; done
[ -f ArpCache.txt ] || fail "the first check left no capture file"
# What the listener says, if it ends, comes within its first moments.
sleep 1
kill -0 "$app" 2>/dev/null || fail "the collector ended"
kill -TERM "$app"
wait "$app" || fail "SIGTERM ended the collector with $?"
app=

once() {
    count=$(grep -cxF "brellion: $1" "$work/app.log" || true)
    [ "$count" -eq 1 ] || fail "told $count times: $1"
}
once "Setting listener/maxPairs = -3 is out of range 1-2000000; using 16384"
once "Setting presence/awayMinutes = abc is not a whole number; using 60"
once "Setting central/url is refused: The central store's connection string carries a password; keep it in ~/.pgpass or the file PGPASSFILE names instead; using none"
echo "ok: each refused setting is told once"
! grep -q s3cret "$work/app.log" || fail "the password was repeated"
! grep -q usage "$work/app.log" || fail "the listener was handed the refused figure"
echo "PASS"
