#!/bin/sh
# The collector's page in a real headless Chromium (tests/system/webpage.py): log in, the devices,
# filter, sort, rename, a name with markup shown as text. With a folder as second argument it leaves
# the screenshots there.
# Usage: web_page_test.sh BRELLION MAKEHISTORY [SCREENSHOT_FOLDER]
set -eu
program=$(realpath "$1")
makehistory=$(realpath "$2")
shots=${3:+$(realpath "$3")}
here=$(dirname "$(realpath "$0")")
command -v chromium >/dev/null && command -v chromedriver >/dev/null ||
    { echo "SKIP: needs chromium and chromium-driver"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: needs curl"; exit 77; }

work=$(mktemp -d)
app= driver=
stop_all() {
    [ -z "$driver" ] || kill "$driver" 2>/dev/null || true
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

port=18183
base=http://127.0.0.1:$port
export XDG_CONFIG_HOME="$work/config" HOME="$work"
mkdir -p "$XDG_CONFIG_HOME/Brellion" "$work/folder"
printf '[names]\nlookUpDNS=false\n[web]\nlisten=127.0.0.1:%s\n' "$port" >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cd "$work/folder"
"$makehistory" data.qtx 1 02-00-5e-00-00-01 198.51.100.1 02-00-5e-00-00-02 198.51.100.2 02-00-5e-00-00-03 198.51.100.3
printf 'correct horse\n' | "$program" --folder . --web-user alice
token=$("$program" --folder . --web-token setup)
"$program" --headless 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do
    curl -s -H "Authorization: Bearer $token" "$base/api/v1/devices" | grep -q 02-00-5e-00-00-03 && break
    sleep 0.1
done
curl -s -f -o /dev/null -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -X PATCH \
    --data '{"name":"<img src=x onerror=alert(1)>"}' "$base/api/v1/devices/02-00-5e-00-00-01" ||
    fail "cannot name the device"

chromedriver --port=19515 >"$work/driver.log" 2>&1 &
driver=$!
for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:19515/status && break; sleep 0.1; done
python3 "$here/webpage.py" 19515 "$base/" alice 'correct horse' $shots || fail "the page in Chromium"
"$program" --devices --json | grep -q '"name": "kitchen radio"' || fail "--devices does not show the name given on the page"
echo "ok: the name given on the page is in --devices"
