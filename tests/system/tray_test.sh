#!/bin/sh
# Runs the tray test on a virtual X display with a bus of its own on which a tray host listens;
# the machine's own session bus is never touched.
set -eu
test_program=$1
trayhost=$2
work=$(mktemp -d)
cleanup() {
    [ -n "${host:-}" ] && kill "$host" 2>/dev/null
    [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
# The offscreen platform knows no tray; under X the generic desktop theme looks for a host on the bus.
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
unset QT_QPA_PLATFORMTHEME

dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" &
bus=$!
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

"$trayhost" >"$work/host.log" 2>&1 &
host=$!
for _ in $(seq 50); do grep -q ready "$work/host.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/host.log" || { cat "$work/host.log"; exit 1; }

XDG_CONFIG_HOME=$work/config TRAY_HOST_LOG=$work/host.log "$test_program"
