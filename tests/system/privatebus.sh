# Sourced by tests that need a session bus: one of their own on a socket in their folder, which every
# network namespace reaches; the machine's own session bus is never used.
#
#   privatebus_start FOLDER [RECORDER]  starts dbus-daemon on FOLDER/bus (its log in FOLDER/bus.log)
#                             and exports DBUS_SESSION_BUS_ADDRESS; with RECORDER, also starts that
#                             notification recorder, appending to FOLDER/notices, and waits up to
#                             10 s for it to answer. Exits 77 (skipped) when dbus-daemon or
#                             dbus-send is not installed
#   privatebus_stop           ends the recorder and the bus; for the caller's exit trap
#   privatebus_notice_delay PATTERN SECONDS SINCE
#                             waits up to SECONDS for a recorded notice matching the awk PATTERN
#                             told at or after the time SINCE, and prints how long after SINCE

PRIVATEBUS_PID=
PRIVATEBUS_RECORDER_PID=
PRIVATEBUS_NOTICES=

privatebus_start() {
    command -v dbus-daemon >/dev/null || { echo "SKIP: needs dbus-daemon"; exit 77; }
    if [ -n "${2:-}" ]; then
        command -v dbus-send >/dev/null || { echo "SKIP: needs dbus-send"; exit 77; }
    fi
    dbus-daemon --session --address="unix:path=$1/bus" --nofork --nopidfile >"$1/bus.log" 2>&1 &
    PRIVATEBUS_PID=$!
    for _ in $(seq 100); do [ -S "$1/bus" ] && break; sleep 0.1; done
    [ -S "$1/bus" ] || { cat "$1/bus.log"; echo "FAIL: dbus-daemon did not start"; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=unix:path=$1/bus
    export DBUS_SESSION_BUS_ADDRESS
    [ -n "${2:-}" ] || return 0

    PRIVATEBUS_NOTICES=$1/notices
    "$2" "$PRIVATEBUS_NOTICES" &
    PRIVATEBUS_RECORDER_PID=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
            org.freedesktop.Notifications.GetCapabilities >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "FAIL: the notification recorder did not answer on the bus"
    exit 1
}

privatebus_stop() {
    for privatebus_pid in $PRIVATEBUS_RECORDER_PID $PRIVATEBUS_PID; do kill "$privatebus_pid" 2>/dev/null || true; done
    PRIVATEBUS_RECORDER_PID=
    PRIVATEBUS_PID=
}

privatebus_notice_delay() {
    privatebus_deadline=$(($(date +%s) + $2))
    while [ "$(date +%s)" -le "$privatebus_deadline" ]; do
        privatebus_delay=$(awk -F '\t' -v since="$3" -v told="$1" \
            '$1 >= since && $0 ~ told { printf "%.3f", $1 - since; exit }' "$PRIVATEBUS_NOTICES" 2>/dev/null)
        [ -z "$privatebus_delay" ] || { echo "$privatebus_delay"; return 0; }
        sleep 0.05
    done
    return 1
}
