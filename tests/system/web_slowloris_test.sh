#!/bin/sh
# 10,000 connections that send half a request and wait leave the collector's web server answering a
# normal request within a second.
# Usage: web_slowloris_test.sh BRELLION
set -eu
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }
[ "$(ulimit -Hn)" -ge 12000 ] || { echo "SKIP: needs 12000 open files"; exit 77; }
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
app= slow=
stop_all() {
    [ -z "$slow" ] || kill "$slow" 2>/dev/null || true
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap 'status=$?; set +e; stop_all; exit $status' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}

port=18182
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:%s\nopenMetrics=true\n' "$port" \
    >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
"$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

mkfifo "$work/hold"
python3 "$here/slowclients.py" 127.0.0.1 "$port" 10000 <"$work/hold" >"$work/slow.log" 2>&1 &
slow=$!
exec 3>"$work/hold"
for _ in $(seq 600); do grep -q ready "$work/slow.log" && break; kill -0 "$slow" 2>/dev/null || break; sleep 0.1; done
grep -q ready "$work/slow.log" || fail "the slow clients did not connect: $(cat "$work/slow.log")"
# Taken by the server, not waiting in the kernel's queue.
held=0
for _ in $(seq 100); do
    held=$(ls "/proc/$app/fd" | wc -l)
    [ "$held" -ge 10000 ] && break
    sleep 0.1
done
[ "$held" -ge 10000 ] || fail "the server holds $held connections, not 10,000"
took=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 5 "http://127.0.0.1:$port/metrics") ||
    fail "no answer beside 10,000 slow connections"
echo "answer beside 10,000 slow connections: $took"
[ "${took%% *}" = 200 ] || fail "status ${took%% *}"
awk -v t="${took#* }" 'BEGIN { exit !(t < 1.0) }' || fail "took ${took#* } s"
echo "ok: a normal request is answered within 1 s beside 10,000 slow connections"
exec 3>&-
