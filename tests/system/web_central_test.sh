#!/bin/sh
# A collector that sends to a central PostgreSQL store started here lists the store's sites over its
# API and a site's devices, read from the store, with their site.
# Usage: web_central_test.sh BRELLION
set -eu
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a link in the test's namespace"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }
. "$here/postgres.sh"

work=$(mktemp -d)
app=
trap 'status=$?; set +e; [ -z "$app" ] || { kill "$app"; wait "$app"; }; postgres_stop; rm -rf "$work"; exit $status' EXIT
trap 'exit 1' INT TERM HUP
fail() {
    echo "FAIL: $*"
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}
postgres_start "$work"
# The test's own namespace: a link with one neighbour the kernel knows.
ip link add web0 type veth peer name web1
ip addr add 198.51.100.1/24 dev web0
ip link set web1 up
ip link set web0 up
ip neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev web0 nud permanent

port=18184
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[site]\nname=cellar\n[central]\nurl=%s\n[web]\nlisten=127.0.0.1:%s\n' \
    "$POSTGRES_URL" "$port" >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
token=$("$program" --folder . --web-token script)
"$program" --headless 2>"$work/app.log" &
app=$!
ask() {
    curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port$1"
}
for _ in $(seq 150); do ask '/api/v1/devices?site=cellar' | grep -q '02-00-5e-00-00-09' && break; sleep 0.2; done
sites=$(ask /api/v1/sites)
[ "$sites" = '{"sites": ["cellar"]}' ] || fail "sites: $sites"
ask /api/v1/session | grep -q '"site": "cellar", "central": true' || fail "session: $(ask /api/v1/session)"
echo "ok: the central store's sites"
devices=$(ask '/api/v1/devices?site=cellar')
printf '%s' "$devices" | grep -q '"site": "cellar"' && printf '%s' "$devices" | grep -q '"ipv4": "198.51.100.9"' ||
    fail "the site's devices: $devices"
[ "$(ask '/api/v1/devices?site=elsewhere' | sed -n 's/.*"total": \([0-9]*\).*/\1/p')" = 0 ] ||
    fail "a site the store does not know: $(ask '/api/v1/devices?site=elsewhere')"
echo "ok: a site's devices, read from the central store"
