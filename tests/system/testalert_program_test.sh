#!/bin/sh
# `brellion --test-alert N` sends one alert through the channel N of the settings to a recording
# server of the test's own and prints its answer: accepted, refused, or a channel not set; the token
# from the credentials file goes in its header only. A credentials file named relative is the one in
# the history's folder, which --folder names as for the other tools.
# Usage: testalert_program_test.sh BRELLION HTTPRECORDER
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
work=$(mktemp -d)
server=
stop_all() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_all EXIT INT TERM
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/out" "$work/err" 2>/dev/null || true
    exit 1
}

mkdir -p "$work/recorded"
python3 "$recorder" "$work/recorded" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || fail "the recorder does not start"

export XDG_CONFIG_HOME="$work/config" LC_ALL=C LANGUAGE=
unset http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '1.token=tok3n-s3cret\n' >"$work/folder/alerts.credentials"
chmod 600 "$work/folder/alerts.credentials"
cat >"$XDG_CONFIG_HOME/Brellion/Brellion.conf" <<CONF
[site]
name=lab
[alerts]
credentials=alerts.credentials
1\\url=gotify://127.0.0.1:$port/gotify
CONF
cd "$work"

run() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" --folder "$work/folder" --test-alert "$@" >"$work/out" 2>"$work/err" ||
        status=$?
}

run 1
[ "$status" -eq 0 ] || fail "an accepted alert ended with $status"
grep -qxF 'Accepted (200): {"id":"recorded"}' "$work/out" || fail "the answer was not printed"
line=$(head -n1 "$work/recorded/requests.jsonl")
echo "$line" | grep -qF '"path": "/gotify/message"' || fail "not posted to the message path: $line"
echo "$line" | grep -qF '"x-gotify-key": "tok3n-s3cret"' || fail "no token in its header: $line"
echo "$line" | grep -qF 'Alerts of lab reach this channel.' || fail "no test text: $line"
[ "$(grep -c s3cret "$work/recorded/requests.jsonl")" -eq 1 ] || fail "the token stands elsewhere too"
echo "ok: accepted"

printf '401 {"error":"unauthorized"}' >"$work/recorded/answer"
run 1
[ "$status" -eq 1 ] || fail "a refused alert ended with $status"
grep -qxF 'Refused (401): {"error":"unauthorized"}' "$work/out" || fail "the refusal was not printed"
echo "ok: refused"

run 2
[ "$status" -eq 1 ] || fail "a channel not set ended with $status"
grep -qxF "brellion: alerts/2/url is not set" "$work/err" || fail "the missing channel was not named"
! grep -q s3cret "$work/out" "$work/err" || fail "the token was shown"

run 1 --devices
[ "$status" -eq 2 ] || fail "--test-alert with another tool ended with $status"
grep -qF -- "--test-alert goes alone, or with --folder" "$work/err" || fail "the usage was not told"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --folder "$work/missing" --test-alert 1 >"$work/out" 2>"$work/err" ||
    status=$?
[ "$status" -eq 1 ] || fail "a missing folder ended with $status"
grep -qF "$work/missing is no folder" "$work/err" || fail "the missing folder was not named"
echo "ok: the folder rule"
echo "PASS"
