#!/bin/bash
# The program passes what it sees on to a central PostgreSQL store of the test's own (a cluster in a
# temporary folder, on a socket there only), what each device is recognised as among it, and
# `brellion --devices` and `--export` with --site or --all-sites read it back; a connection string with a password is refused without being repeated.
set -eu
program=$1
here=$(dirname "$0")
. "$here/netns.sh"
netns_require_root
. "$here/postgres.sh"

work=$(mktemp -d)
running=
cleanup() {
    [ -z "$running" ] || { kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; }
    postgres_stop
    rm -rf "$work"
}
netns_trap cleanup
fail() { echo "FAIL: $*"; exit 1; }

postgres_start "$work"

settings() {
    mkdir -p "$work/config/Brellion"
    printf '[central]\nurl=%s\n[site]\nname=alpha\n[names]\nlookUpDNS=false\n' "$1" >"$work/config/Brellion/Brellion.conf"
}
settings "$POSTGRES_URL"

# A folder whose capture script lists two devices; the program runs in a namespace of its own.
netns_switch && netns_host A 198.51.100.2/24 || fail "making the namespace"
mkdir "$work/a" "$work/run"
chmod 700 "$work/run"
cat >"$work/a/arp.bat" <<'SCRIPT'
#!/bin/sh
for pair in "198.51.100.7 02-00-5e-00-00-07" "198.51.100.8 02-00-5e-00-00-08"; do
    set -- $pair
    printf '  %-22s%s     dynamic\n' "$1" "$2"
done >ArpCache.txt
SCRIPT
chmod 755 "$work/a/arp.bat"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" env QT_QPA_PLATFORM=offscreen HOME="$work" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" "$program") >"$work/a.log" 2>&1 &
running=$!

for _ in $(seq 200); do
    [ "$(postgres_sql "SELECT COUNT(*) FROM sightings WHERE site = 'alpha'")" = 2 ] && break
    sleep 0.1
done
[ "$(postgres_sql "SELECT mac || ' ' || ip FROM sightings WHERE site = 'alpha' ORDER BY mac")" = \
  "02-00-5e-00-00-07 198.51.100.7
02-00-5e-00-00-08 198.51.100.8" ] ||
    { cat "$work/a.log"; ls -l "$work/a"; fail "the sightings did not reach the central store"; }
for _ in $(seq 100); do
    [ "$(postgres_sql "SELECT COUNT(*) FROM events WHERE site = 'alpha' AND kind = 1")" = 2 ] && break
    sleep 0.1
done
[ "$(postgres_sql "SELECT string_agg(seq::text, ' ' ORDER BY seq) FROM events WHERE site = 'alpha'")" = "1 2" ] ||
    fail "the events are not numbered 1 2: $(postgres_sql "SELECT seq, kind, mac FROM events")"
echo "ok: the program sends its sightings and events"

# Private addresses, which the shipped rules take for phones, and weakly.
recognised="SELECT string_agg(mac || ' ' || recognised_kind || ' ' || kind_confidence, ', ' ORDER BY mac) FROM devices WHERE site = 'alpha'"
for _ in $(seq 100); do
    [ "$(postgres_sql "$recognised")" = "02-00-5e-00-00-07 phone 10, 02-00-5e-00-00-08 phone 10" ] && break
    sleep 0.1
done
[ "$(postgres_sql "$recognised")" = "02-00-5e-00-00-07 phone 10, 02-00-5e-00-00-08 phone 10" ] ||
    fail "what the devices are did not reach the central store: $(postgres_sql "$recognised")"
echo "ok: the program sends what each device is recognised as"

list() { (cd "$work" && XDG_CONFIG_HOME="$work/config" "$program" --devices "$@"); }
out=$(list --site alpha) || fail "--devices --site alpha: $out"
[ "$(echo "$out" | head -n 1 | awk '{print $NF}')" = SITE ] || fail "no site column last: $out"
[ "$(echo "$out" | grep -c ' alpha$')" = 2 ] || fail "not two devices of alpha: $out"
echo "$out" | grep -q '^02-00-5e-00-00-07 .* 198\.51\.100\.7 ' || fail "the first device is not listed: $out"
[ "$(list --site beta | wc -l)" = 1 ] || fail "another site lists devices"
json=$(list --all-sites --json) || fail "--devices --all-sites --json"
[ "$(echo "$json" | grep -c '"site": "alpha"')" = 2 ] || fail "the JSON lacks the sites: $json"
[ "$(echo "$json" | grep -c '"kind": "phone"')" = 2 ] || fail "the JSON lacks the kinds the site recognised: $json"
echo "ok: --devices --site and --all-sites list the central store"

export_() { (cd "$work" && XDG_CONFIG_HOME="$work/config" "$program" --export "$@"); }
csv=$(export_ - --all-sites) || fail "--export - --all-sites: $csv"
[ "$(echo "$csv" | head -n 1 | tr -d '\r')" = "mac,maker,name,known,ip,first_seen,last_seen,family,auto_name,auto_name_source,kind,system,model,kind_confidence,site" ] ||
    fail "the sites' export has another header: $csv"
[ "$(echo "$csv" | tr -d '\r' | grep -c '^02-00-5e-00-00-0[78],.*,198\.51\.100\.[78],.*,4,,,phone,,,10,alpha$')" = 2 ] ||
    fail "the sites' export lacks alpha's pairs: $csv"
export_ "$work/alpha.json" --site alpha || fail "--export FILE.json --site alpha"
[ "$(grep -c '"site": "alpha"' "$work/alpha.json")" = 2 ] || fail "the JSON export lacks the site: $(cat "$work/alpha.json")"
if out=$(export_ "$work/alpha.txt" --site alpha 2>&1); then fail "an export to .txt was taken"; fi
echo "ok: --export --site and --all-sites write the central store's pairs"

kill "$running"
wait "$running" 2>/dev/null || true
running=
settings "postgresql://brellion:s3cret@localhost/central"
if out=$(list --site alpha 2>&1); then fail "a password in the setting was taken"; fi
echo "$out" | grep -q "carries a password" || fail "no word of the password: $out"
! echo "$out" | grep -q s3cret || fail "the password was repeated: $out"
echo "ok: a password in the connection string is refused and not shown"
