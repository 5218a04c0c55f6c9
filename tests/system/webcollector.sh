# What the web server's tests share, sourced after $program is set: a work folder removed on every
# way out together with the collector and the processes in $others (and whatever stop_more stops),
# fail() with the collector's log, and the collector started with its web server on a port.
work=$(mktemp -d)
app=
others=
stop_all() {
    for process in $others $app; do kill "$process" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ! command -v stop_more >/dev/null || stop_more
    rm -rf "$work"
}
trap 'status=$?; set +e; stop_all; exit $status' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    ! command -v show_more >/dev/null || show_more
    exit 1
}

# web_configure PORT [LINE...]: settings with the web server on 127.0.0.1:PORT, the lines after it
# in its section (or in sections of their own), then into the collector's folder.
web_configure() {
    port=$1
    shift
    base=http://127.0.0.1:$port
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
    printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:%s\n' "$port" >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
    for line; do printf '%s\n' "$line" >>"$XDG_CONFIG_HOME/Brellion/Brellion.conf"; done
    cd "$work/folder"
}

# Starts the collector in its folder and waits up to 10 s for its page to answer.
web_start() {
    "$program" --headless 2>"$work/app.log" &
    app=$!
    for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done
}
