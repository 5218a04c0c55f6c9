# Sourced by tests that need an X display: a virtual one of their own, on a number Xvfb picks itself,
# so that parallel runs never meet.
#
#   xvfb_start FOLDER   starts Xvfb (its log in FOLDER/xvfb.log), waits for its display and exports
#                       DISPLAY; exits 77 (skipped) when Xvfb is not installed or does not start
#   xvfb_stop           ends that Xvfb; for the caller's exit trap

XVFB_PID=

xvfb_start() {
    command -v Xvfb >/dev/null || { echo "SKIP: needs Xvfb (xvfb)"; exit 77; }
    # Xvfb writes the display's number once it takes connections. Without -noreset it starts over
    # each time its last client leaves, and a program that connects meanwhile finds no display.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$1/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$1/display" ] || { echo "SKIP: Xvfb did not start: $(tail -n 1 "$1/xvfb.log")"; exit 77; }
    DISPLAY=:$(cat "$1/display")
    export DISPLAY
}

xvfb_stop() {
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}
