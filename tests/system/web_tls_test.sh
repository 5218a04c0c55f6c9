#!/bin/sh
# Where the web server listens, as web/listen, web/tls/... and web/plainOnLAN say: TLS with a
# certificate made here (the cookie then Secure), an address others reach refused without TLS, and
# allowed with web/plainOnLAN=true and a warning.
# Usage: web_tls_test.sh BRELLION
set -eu
program=$(realpath "$1")
command -v curl >/dev/null && command -v openssl >/dev/null || { echo "SKIP: needs curl and openssl"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for an address in the test's namespace"; exit 77; }

work=$(mktemp -d)
app=
stop_app() {
    [ -z "$app" ] || { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; }
    app=
}
trap 'status=$?; set +e; stop_app; rm -rf "$work"; exit $status' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}
# The namespace the test runs in is its own: an address of the documentation's range on a veth link.
ip link add web0 type veth peer name web1
ip addr add 198.51.100.1/24 dev web0
ip link set web1 up
ip link set web0 up

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
cd "$work/folder"
printf 'correct horse\n' | "$program" --folder . --web-user alice
json='Content-Type: application/json'
login='{"name":"alice","password":"correct horse"}'

# start SETTINGS...: the collector with these [web] lines.
start() {
    { printf '[names]\nlookUpDNS=false\n[web]\nusers=%s\n' "$work/folder/web-users"; printf '%s\n' "$@"; } \
        >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
    "$program" --headless 2>"$work/app.log" &
    app=$!
}
answers() {
    for _ in $(seq 50); do curl -s -o /dev/null "$@" && return 0; sleep 0.1; done
    return 1
}

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=198.51.100.1 \
    -addext subjectAltName=IP:198.51.100.1 -keyout "$work/web.key" -out "$work/web.pem" 2>/dev/null
chmod 600 "$work/web.key"
start 'listen=198.51.100.1:18443' "tls\\certificate=$work/web.pem" "tls\\key=$work/web.key"
answers --cacert "$work/web.pem" https://198.51.100.1:18443/ || fail "no answer over TLS"
curl -s -o /dev/null -D "$work/headers" --cacert "$work/web.pem" -H "$json" --data "$login" \
    https://198.51.100.1:18443/api/v1/login
grep '^Set-Cookie:' "$work/headers" | grep -q '; Secure' || fail "the cookie under TLS: $(cat "$work/headers")"
! curl -s -o /dev/null http://198.51.100.1:18443/ || fail "plain HTTP answered on the TLS port"
echo "ok: TLS on an address others reach, the cookie Secure"
stop_app

start 'listen=198.51.100.1:18080'
for _ in $(seq 50); do grep -q 'web/listen' "$work/app.log" && break; sleep 0.1; done
grep -q 'Setting web/listen = 198.51.100.1:18080 reaches other machines without TLS' "$work/app.log" ||
    fail "no refusal told"
! answers --max-time 1 http://198.51.100.1:18080/ || fail "plain HTTP on an address others reach was served"
echo "ok: plain HTTP on an address others reach is refused, and told"
stop_app

start 'listen=198.51.100.1:18080' 'plainOnLAN=true'
answers http://198.51.100.1:18080/ || fail "no answer with plainOnLAN"
[ "$(grep -c 'Warning: the web server at 198.51.100.1:18080 sends passwords' "$work/app.log")" = 1 ] ||
    fail "the warning is not told once"
echo "ok: with web/plainOnLAN=true it serves, warned once"
stop_app

start 'listen=true'
answers http://127.0.0.1:8180/ || fail "listen=true does not serve 127.0.0.1:8180"
! answers --max-time 1 http://198.51.100.1:8180/ || fail "listen=true reached beyond loopback"
echo "ok: listen=true is 127.0.0.1:8180"
stop_app

start 'listen=127.0.0.1:18081' "tls\\certificate=$work/missing.pem" "tls\\key=$work/web.key"
for _ in $(seq 50); do grep -q 'missing.pem' "$work/app.log" && break; sleep 0.1; done
grep -q "The web server's TLS certificate $work/missing.pem cannot be read" "$work/app.log" ||
    fail "a missing certificate is not told"
echo "ok: a certificate that cannot be read is told"
stop_app

chmod 644 "$work/web.key"
start 'listen=127.0.0.1:18082' "tls\\certificate=$work/web.pem" "tls\\key=$work/web.key"
for _ in $(seq 50); do grep -q 'web.key' "$work/app.log" && break; sleep 0.1; done
grep -q "The web server's TLS key file $work/web.key may be read by others (mode 0644); it must be mode 0600" \
    "$work/app.log" || fail "a key others may read is not refused"
! answers --max-time 1 -k https://127.0.0.1:18082/ || fail "served with a key others may read"
echo "ok: a key file others may read is refused"
