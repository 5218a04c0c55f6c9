#!/bin/sh
# A login ends when its time is up: with web/sessionMinutes=1, curl's cookie is taken at once and
# refused a minute later, while a token goes on.
# Usage: web_expiry_test.sh BRELLION
set -eu
program=$(realpath "$1")
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }

work=$(mktemp -d)
app=
trap 'status=$?; set +e; [ -z "$app" ] || { kill "$app"; wait "$app"; }; rm -rf "$work"; exit $status' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}
port=18185
base=http://127.0.0.1:$port
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:%s\nsessionMinutes=1\n' "$port" \
    >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
printf 'correct horse\n' | "$program" --folder . --web-user alice
token=$("$program" --folder . --web-token script)
"$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done

curl -s -o /dev/null -c "$work/jar" -H 'Content-Type: application/json' \
    --data '{"name":"alice","password":"correct horse"}' "$base/api/v1/login"
grep -q 'brellion_session' "$work/jar" || fail "no cookie: $(cat "$work/jar")"
status() { curl -s -o /dev/null -w '%{http_code}' "$@" "$base/api/v1/devices"; }
[ "$(status -b "$work/jar")" = 200 ] || fail "the fresh login is refused"
# curl keeps the cookie past its Max-Age when sent by hand, as a stolen or kept one would be.
cookie=$(awk '$6 == "brellion_session" { print $7 }' "$work/jar")
sleep 61
got=$(status -H "Cookie: brellion_session=$cookie")
[ "$got" = 401 ] || fail "the login a minute old answered $got"
[ "$(status -H "Authorization: Bearer $token")" = 200 ] || fail "the token stopped too"
echo "ok: the login is refused once its minute is up; the token goes on"
