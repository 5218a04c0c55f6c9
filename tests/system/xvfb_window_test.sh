#!/bin/sh
# Starts the real program on a virtual X display: the window must carry its title and about its
# designed size, and a click on "Check now" must run the capture script again.
set -eu
program=$1
. "$(dirname "$0")/xvfb.sh"
for tool in xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
work=$(mktemp -d)
cleanup() {
    # Every step runs, whatever ended before: a kill of a program that already ended must not leave the rest.
    set +e
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# What the program said, and whether it and the display still ran, tell a slow start from a failed one.
fail() {
    echo "FAIL: $*"
    [ -n "${app:-}" ] && { kill -0 "$app" 2>/dev/null && echo "the program still runs" || echo "the program ended"; }
    kill -0 "$XVFB_PID" 2>/dev/null || echo "Xvfb ended: $(tail -n 3 "$work/xvfb.log")"
    cat "$work/app.log" 2>/dev/null
    exit 1
}

xvfb_start "$work"
unset QT_QPA_PLATFORM
# Settings of their own: the window opens at the size it was last closed at, and other tests close windows.
XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_HOME
# Outside a namespace of its own the program must not ask the machine's resolver about the devices it lists.
# The Devices window, which opens at a first start, would lie over the main window without a window manager.
mkdir -p "$XDG_CONFIG_HOME/Brellion" &&
    printf '[names]\nlookUpDNS=false\n[devices]\nopen=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"

cd "$work"
"$program" >"$work/app.log" 2>&1 &
app=$!

# Qt may make a hidden helper window of the same name first: only the one shown is the window. The
# waits allow 30 s, as a machine busy with other tests may be slow to start the program.
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Brellion$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled Brellion is shown"
for _ in $(seq 300); do [ -f data.qtx ] && break; sleep 0.1; done
[ -f data.qtx ] || fail "the first check saved no data.qtx"

# Mapped before it is laid out, the window may show a passing size first.
sized() {
    geometry=$(xwininfo -id "$window")
    width=$(echo "$geometry" | awk '/Width:/ { print $2 }')
    height=$(echo "$geometry" | awk '/Height:/ { print $2 }')
    echo "$geometry" | grep -q 'Map State: IsViewable' &&
        [ "$width" -ge 400 ] && [ "$width" -le 480 ] && [ "$height" -ge 190 ] && [ "$height" -le 260 ]
}
for _ in $(seq 300); do sized && break; sleep 0.1; done
sized || fail "window is ${width}x${height}, designed 419x205"

# The capture file is replaced on every run of the script, so its inode tells a new check.
before=$(stat -c %i ArpCache.txt)
# The button lies 8 to 33 pixels below the menu bar, itself 20 to 30 high.
xdotool mousemove --window "$window" 45 45 click 1
for _ in $(seq 300); do [ "$(stat -c %i ArpCache.txt)" != "$before" ] && break; sleep 0.1; done
[ "$(stat -c %i ArpCache.txt)" != "$before" ] || fail "clicking Check now ran no check"
kill "$app"; wait "$app" 2>/dev/null || true

# At twice the usual DPI the window grows with it, whether Qt scales by itself or leaves it to the window.
for scaling in 1 0; do
    mkdir "$work/dpi$scaling"
    (cd "$work/dpi$scaling" && exec env QT_FONT_DPI=192 QT_ENABLE_HIGHDPI_SCALING=$scaling "$program" >"$work/app.log" 2>&1) &
    app=$!
    # The shown window, once laid out: as above, a helper window or a passing size may come first.
    width=0
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --pid "$app" --name '^Brellion$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }') && [ "$width" -ge 800 ] && break
        sleep 0.1
    done
    [ "$width" -ge 800 ] || fail "window is $width wide at 192 DPI (scaling $scaling), designed 838"
    kill "$app"; wait "$app" 2>/dev/null || true
    app=
done
echo "2 passed, 0 failed"
