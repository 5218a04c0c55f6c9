#!/bin/sh
# The collector's resident memory, idle over a history of 1,000 devices, with the web server off and
# then on (on loopback, one page fetched, then idle): target <= +5 MB. Each is measured after the
# collector settled, in the same run, in a network namespace of the test's own.
# Usage: web_memory.sh BRELLION MAKEHISTORY
set -eu
program=$(realpath "$1")
makehistory=$(realpath "$2")
[ "${BRELLION_OWN_NETWORK:-}" = done ] || exec env BRELLION_OWN_NETWORK= "$(dirname "$0")/../testkit/ownnetwork.sh" \
    env BRELLION_OWN_NETWORK=done "$0" "$@"
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }

work=$(mktemp -d)
app=
trap 'status=$?; [ -z "$app" ] || kill "$app" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; exit $status' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
cd "$work/folder"
set --
for i in $(seq 0 999); do
    set -- "$@" "$(printf '02-00-5e-00-%02x-%02x' $((i / 256)) $((i % 256)))" "198.51.100.$((i % 256))"
done
"$makehistory" data.qtx 1 "$@"

# rss WEB-LINES: the collector's resident kB once settled.
rss() {
    printf '[names]\nlookUpDNS=false\n%s\n' "$1" >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
    "$program" --headless 2>/dev/null &
    app=$!
    sleep 3
    [ -z "$1" ] || curl -s -o /dev/null http://127.0.0.1:18190/
    sleep 2
    awk '/^VmRSS/ { print $2 }' "/proc/$app/status"
    kill "$app"
    wait "$app" || true
    app=
}
off=$(rss '')
on=$(rss "$(printf '[web]\nlisten=127.0.0.1:18190')")
added=$((on - off))
echo "collector idle: web off $off kB, web on $on kB, added $added kB (target <= 5120 kB)"
[ "$added" -le 5120 ]
