#!/bin/sh
# Runs the tray test on a virtual X display with a bus of its own on which a tray host listens;
# the machine's own session bus is never touched.
set -eu
test_program=$1
trayhost=$2
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/privatebus.sh"
work=$(mktemp -d)
cleanup() {
    # Every step runs, whatever ended before: a kill of a program that already ended must not leave the rest.
    set +e
    [ -n "${host:-}" ] && kill "$host" 2>/dev/null
    privatebus_stop
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

xvfb_start "$work"
# The offscreen platform knows no tray; under X the generic desktop theme looks for a host on the bus.
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
unset QT_QPA_PLATFORMTHEME

privatebus_start "$work"

"$trayhost" >"$work/host.log" 2>&1 &
host=$!
for _ in $(seq 50); do grep -q ready "$work/host.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/host.log" || { cat "$work/host.log"; exit 1; }

XDG_CONFIG_HOME=$work/config TRAY_HOST_LOG=$work/host.log "$test_program"
