#!/bin/sh
# The page over 10,000 devices in a real headless Chromium: shown within a second of the login
# (bench/web_page.py), in a network namespace of the bench's own.
# Usage: web_page.sh BRELLION MAKEHISTORY
set -eu
program=$(realpath "$1")
makehistory=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
[ "${BRELLION_OWN_NETWORK:-}" = done ] || exec env BRELLION_OWN_NETWORK= "$here/../testkit/ownnetwork.sh" \
    env BRELLION_OWN_NETWORK=done "$0" "$@"
command -v chromium >/dev/null && command -v chromedriver >/dev/null && command -v curl >/dev/null ||
    { echo "SKIP: needs chromium, chromium-driver and curl"; exit 77; }

work=$(mktemp -d)
app= driver=
trap 'status=$?; for p in $driver $app; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; exit $status' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:18191\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
set --
for i in $(seq 0 9999); do
    set -- "$@" "$(printf '02-00-5e-00-%02x-%02x' $((i / 256)) $((i % 256)))" "198.51.100.$((i % 256))"
done
"$makehistory" data.qtx 1 "$@"
printf 'correct horse\n' | "$program" --folder . --web-user alice
"$program" --headless 2>"$work/app.log" &
app=$!
chromedriver --port=19516 >"$work/driver.log" 2>&1 &
driver=$!
for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:19516/status && curl -s -o /dev/null http://127.0.0.1:18191/ && break; sleep 0.1; done
sleep 3
python3 "$here/web_page.py" 19516 http://127.0.0.1:18191/ alice 'correct horse' 10000
