#!/bin/sh
# The collector's web server against real clients on loopback: curl with and without a token, a wrong
# one, a login, a cookie the server does not know, CSRF missing; promtool on the metrics; hostile
# requests (oversized headers and bodies, path traversal, a brute-forced login).
# Usage: web_api_test.sh BRELLION MAKEHISTORY
set -eu
program=$(realpath "$1")
makehistory=$(realpath "$2")
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }
command -v promtool >/dev/null || { echo "SKIP: needs promtool (prometheus)"; exit 77; }

work=$(mktemp -d)
app=
stop_all() {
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

port=18180
base=http://127.0.0.1:$port
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:%s\nusers=%s\n' "$port" "$work/folder/web-users" \
    >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
"$makehistory" data.qtx 1 02-00-5e-00-00-01 198.51.100.1 02-00-5e-00-00-02 198.51.100.2

printf 'correct horse\n' | "$program" --folder . --web-user alice || fail "--web-user failed"
[ "$(stat -c %a web-users)" = 600 ] || fail "the users file is mode $(stat -c %a web-users)"
grep -q '^alice:\$argon2id\$' web-users || fail "no Argon2id hash for alice: $(cat web-users)"
token=$("$program" --folder . --web-token prometheus) || fail "--web-token failed"
! grep -q "$token" web-users || fail "the token itself was stored"
echo "ok: a user and a token, stored as hashes in a 0600 file"

"$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done
curl -s -o /dev/null "$base/" || fail "the server does not answer"

# status METHOD PATH [CURL ARGUMENT...]: the status of the answer, its body in $work/body.
status() {
    method=$1 path=$2
    shift 2
    curl -s --path-as-is -o "$work/body" -D "$work/headers" -w '%{http_code}' -X "$method" "$@" "$base$path"
}
expect() {
    want=$1 name=$2
    shift 2
    got=$(status "$@") || got="curl failed"
    [ "$got" = "$want" ] || fail "$name: status $got, not $want: $(cat "$work/body")"
    echo "ok: $name ($want)"
}

expect 401 "metrics without a token" GET /metrics
expect 401 "metrics with a wrong token" GET /metrics -H "Authorization: Bearer 00$token"
expect 401 "devices with a wrong token" GET /api/v1/devices -H "Authorization: Bearer wrong"
expect 401 "devices with a cookie the server never gave (or an expired one)" GET /api/v1/devices \
    -H "Cookie: brellion_session=0123456789abcdef"
# The history is read a moment after the server starts.
for _ in $(seq 50); do
    status GET /metrics -H "Authorization: Bearer $token" >/dev/null
    grep -q '^brellion_device_up{mac="02-00-5e-00-00-02"' "$work/body" && break
    sleep 0.1
done
expect 200 "metrics with the token" GET /metrics -H "Authorization: Bearer $token"
grep -q '^Content-Type: text/plain; version=0.0.4' "$work/headers" || fail "metrics type: $(cat "$work/headers")"
promtool check metrics <"$work/body" || fail "promtool refused the metrics"
grep -q '^brellion_devices{state="unknown"} 2$\|^brellion_devices{state="[a-z]*"} 2$' "$work/body" ||
    fail "no brellion_devices of the two: $(grep brellion_devices "$work/body")"
echo "ok: promtool check metrics passes"

expect 200 "devices with the token" GET '/api/v1/devices?sort=-mac&limit=1' -H "Authorization: Bearer $token"
grep -q '"total": 2' "$work/body" && grep -q '02-00-5e-00-00-02' "$work/body" && ! grep -q '02-00-5e-00-00-01' "$work/body" ||
    fail "sorted, paged devices: $(cat "$work/body")"
expect 200 "one device" GET /api/v1/devices/02:00:5e:00:00:01 -H "Authorization: Bearer $token"
grep -q '"ipv4_history": \[{"ip": "198.51.100.1"' "$work/body" || fail "device detail: $(cat "$work/body")"
expect 404 "a device not there" GET /api/v1/devices/02:00:5e:00:00:99 -H "Authorization: Bearer $token"
expect 400 "a filter it does not know" GET '/api/v1/devices?colour=red' -H "Authorization: Bearer $token"
expect 200 "the journal" GET '/api/v1/events?since=0' -H "Authorization: Bearer $token"
grep -q '"last": ' "$work/body" || fail "events: $(cat "$work/body")"
expect 404 "sites without a central store" GET /api/v1/sites -H "Authorization: Bearer $token"

json='Content-Type: application/json'
expect 401 "a wrong password" POST /api/v1/login -H "$json" --data '{"name":"alice","password":"wrong"}'
expect 200 "the right password" POST /api/v1/login -H "$json" --data '{"name":"alice","password":"correct horse"}'
cookie=$(sed -n 's/^Set-Cookie: \(brellion_session=[0-9a-f]*\);.*/\1/p' "$work/headers")
grep '^Set-Cookie:' "$work/headers" | grep -q 'HttpOnly; SameSite=Strict' || fail "cookie: $(grep Set-Cookie "$work/headers")"
csrf=$(sed -n 's/.*"csrf": "\([0-9a-f]*\)".*/\1/p' "$work/body")
[ -n "$cookie" ] && [ -n "$csrf" ] || fail "no cookie or CSRF token: $(cat "$work/headers" "$work/body")"
expect 200 "devices by the cookie" GET /api/v1/devices -H "Cookie: $cookie"
expect 403 "a change without the CSRF token" PATCH /api/v1/devices/02-00-5e-00-00-01 -H "Cookie: $cookie" \
    -H "$json" --data '{"name":"printer"}'
expect 403 "a change with a wrong CSRF token" PATCH /api/v1/devices/02-00-5e-00-00-01 -H "Cookie: $cookie" \
    -H "X-CSRF-Token: 00$csrf" -H "$json" --data '{"name":"printer"}'
expect 400 "a change of what cannot change" PATCH /api/v1/devices/02-00-5e-00-00-01 -H "Cookie: $cookie" \
    -H "X-CSRF-Token: $csrf" -H "$json" --data '{"mac":"x"}'
expect 200 "a change with the CSRF token" PATCH /api/v1/devices/02-00-5e-00-00-01 -H "Cookie: $cookie" \
    -H "X-CSRF-Token: $csrf" -H "$json" --data '{"name":"printer","known":true,"away_minutes":30}'
expect 422 "a name the window refuses too" PATCH /api/v1/devices/02-00-5e-00-00-01 -H "Cookie: $cookie" \
    -H "X-CSRF-Token: $csrf" -H "$json" --data '{"name":"bell\u0007"}'
grep -q 'control character' "$work/body" || fail "the refusal does not say why: $(cat "$work/body")"
expect 404 "a change of a device not there" PATCH /api/v1/devices/02-00-5e-00-00-99 -H "Cookie: $cookie" \
    -H "X-CSRF-Token: $csrf" -H "$json" --data '{"name":"ghost"}'
"$program" --devices --json | grep -q '"name": "printer"' || fail "--devices does not show the new name"
echo "ok: the name given over the API is in --devices"
expect 200 "a change by token needs no CSRF token" PATCH /api/v1/devices/02-00-5e-00-00-02 \
    -H "Authorization: Bearer $token" -H "$json" --data '{"note":"by script"}'
expect 200 "logging out" POST /api/v1/logout -H "Cookie: $cookie" -H "X-CSRF-Token: $csrf"
expect 401 "the cookie after logging out" GET /api/v1/devices -H "Cookie: $cookie"

expect 200 "the page" GET / -H 'Accept-Language: de-DE,de;q=0.9,en;q=0.8'
grep -q 'lang="de"' "$work/body" || fail "the page is not German for a German browser"
for header in "Content-Security-Policy: .*script-src 'self'" "Content-Security-Policy: .*frame-ancestors 'none'" \
    'X-Content-Type-Options: nosniff' 'Referrer-Policy: no-referrer'; do
    grep -qi "^$header" "$work/headers" || fail "no $header among: $(cat "$work/headers")"
done
echo "ok: security headers"

for path in /../../../../etc/passwd /%2e%2e/%2e%2e/etc/passwd /app.js/../../../etc/passwd '/..%2f..%2fetc%2fpasswd'; do
    got=$(status GET "$path")
    [ "$got" = 404 ] || [ "$got" = 400 ] || fail "path traversal $path: $got"
    ! grep -q 'root:' "$work/body" || fail "path traversal $path served a file"
done
echo "ok: path traversal refused"

big=$(head -c 40000 /dev/zero | tr '\0' a)
got=$(status GET /metrics -H "X-Big: $big")
[ "$got" = 431 ] || [ "$got" = 413 ] || [ "$got" = 414 ] || fail "an oversized header: $got"
echo "ok: an oversized header is refused ($got)"
set --
for i in $(seq 80); do set -- "$@" -H "X-Many-$i: 1"; done
expect 431 "too many headers" GET / "$@"
head -c 100000 /dev/zero | tr '\0' a >"$work/big"
expect 413 "an oversized body" POST /api/v1/login -H "$json" --data-binary "@$work/big"
expect 413 "an oversized chunked body" POST /api/v1/login -H "$json" -H 'Transfer-Encoding: chunked' \
    --data-binary "@$work/big"

for i in 1 2 3 4 5; do status POST /api/v1/login -H "$json" --data '{"name":"alice","password":"guess'"$i"'"}' >/dev/null; done
expect 429 "a login after five wrong ones, the right password too" POST /api/v1/login -H "$json" \
    --data '{"name":"alice","password":"correct horse"}'
grep -q '^Retry-After: [0-9]' "$work/headers" || fail "no Retry-After: $(cat "$work/headers")"
expect 200 "a token while logins are barred" GET /api/v1/devices -H "Authorization: Bearer $token"

chmod 640 web-users
expect 401 "a token while the users file may be read by others" GET /api/v1/devices -H "Authorization: Bearer $token"
for _ in $(seq 50); do grep -q 'web users file .* may be read by others (mode 0640)' "$work/app.log" && break; sleep 0.1; done
grep -q 'web users file .* may be read by others (mode 0640)' "$work/app.log" || fail "the users file's mode is not told"
chmod 600 web-users
expect 200 "the token once the file is the owner's again" GET /api/v1/devices -H "Authorization: Bearer $token"

kill "$app"
wait "$app" || fail "the collector ended with $?"
app=
echo "ok: ends on SIGTERM"
