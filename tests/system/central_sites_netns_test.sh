#!/bin/bash
# Three collectors, each on a segment of its own under a site name of its own, pass on to one
# central PostgreSQL store what their kernels learn of their neighbours: every site's devices arrive
# under that site and only once, a hardware address met at two sites stays two rows, the central
# rows and events match each folder's own store, and `brellion --devices --all-sites` lists what each
# folder's `brellion --devices` lists. SIGTERM ends every collector with 0.
# Usage: central_sites_netns_test.sh BRELLION
set -eu
program=$(realpath "$1")
here=$(dirname "$0")
. "$here/netns.sh"
netns_require_root
. "$here/postgres.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: needs sqlite3"; exit 77; }
[ -x "$(dirname "$program")/brellion-headless" ] || { echo "FAIL: no brellion-headless beside $program"; exit 1; }

# Site, its bridge and its collector's address, then each peer on the segment: hardware address and
# address. 02:00:5e:00:02:01 is on beta and gamma both, as a moved or cloned card would be.
segments=(
    "alpha br0 198.51.100.1/26 02:00:5e:00:01:01=198.51.100.2"
    "beta br1 198.51.100.65/26 02:00:5e:00:02:01=198.51.100.66 02:00:5e:00:02:02=198.51.100.67"
    "gamma br2 203.0.113.1/24 02:00:5e:00:03:01=203.0.113.2 02:00:5e:00:03:02=203.0.113.3 02:00:5e:00:02:01=203.0.113.4"
)

work=$(mktemp -d)
declare -A collector=()
stop_all() {
    for site in "${!collector[@]}"; do kill "${collector[$site]}" 2>/dev/null && wait "${collector[$site]}"; done
    postgres_stop
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- central sightings:"; postgres_sql "SELECT * FROM sightings ORDER BY site, mac, ip" || true
    echo "--- central events:"; postgres_sql "SELECT site, seq, kind, mac, ip FROM events ORDER BY site, seq" || true
    for log in "$work"/*/collector.log; do echo "--- $log:"; cat "$log"; done
    exit 1
}

postgres_start "$work"
mkdir -m 700 "$work/run"
# What a site's collector and command line run with, in a subshell: its own settings, the same
# central store, and no display or session bus.
site_settings() {
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/$1/config"
}

# Without IPv6, so that the bridges and the peers' first hardware addresses announce nothing: each
# segment's devices are its peers' given addresses, once each.
no_ipv6() {
    netns_exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
}
netns_switch
no_ipv6 switch
for segment in "${segments[@]}"; do
    read -r site bridge address peers <<<"$segment"
    [ "$bridge" = br0 ] || netns_bridge "$bridge"
    netns_host "$site" "$address" "$bridge"
    no_ipv6 "$site"
    n=0
    for peer in $peers; do
        n=$((n + 1))
        netns_host "$site-$n" "${peer#*=}/${address#*/}" "$bridge"
        no_ipv6 "$site-$n"
        netns_exec "$site-$n" ip link set eth0 address "${peer%=*}"
    done
    mkdir -p "$work/$site/config/Brellion" "$work/$site/folder"
    printf '[central]\nurl=%s\n[site]\nname=%s\n[names]\nlookUpDNS=false\n' "$POSTGRES_URL" "$site" \
        >"$work/$site/config/Brellion/Brellion.conf"
    # Not through netns_exec, a shell function, so that $! is the collector itself.
    (site_settings "$site" && cd "$work/$site/folder" &&
        exec ip netns exec "$(netns_name "$site")" "$program" --headless) 2>"$work/$site/collector.log" &
    collector[$site]=$!
done
for site in "${!collector[@]}"; do
    for _ in $(seq 100); do [ -f "$work/$site/folder/brellion.sqlite" ] && break; sleep 0.1; done
    [ -f "$work/$site/folder/brellion.sqlite" ] || fail "the $site collector made no store"
done

# Each peer reaches its collector, whose kernel learns the peer as a neighbour.
for segment in "${segments[@]}"; do
    read -r site _ address peers <<<"$segment"
    n=0
    for _ in $peers; do
        n=$((n + 1))
        netns_exec "$site-$n" ping -q -c 1 -W 2 "${address%/*}" >/dev/null || fail "$site-$n does not reach $site"
    done
done

# The central sightings of a site as "mac ip" lines, and what they should be.
central_pairs() {
    postgres_sql "SELECT mac || ' ' || ip FROM sightings WHERE site = '$1' ORDER BY mac, ip"
}
expected_pairs() {
    for peer in "${@}"; do echo "$(echo "${peer%=*}" | tr : -) ${peer#*=}"; done | sort
}
for segment in "${segments[@]}"; do
    read -r site _ _ peers <<<"$segment"
    expected=$(expected_pairs $peers)
    for _ in $(seq 150); do
        [ "$(central_pairs "$site")" = "$expected" ] && break
        sleep 0.1
    done
    [ "$(central_pairs "$site")" = "$expected" ] ||
        fail "the central sightings of $site are not those of its segment: $(central_pairs "$site")"
done
[ "$(postgres_sql "SELECT string_agg(site, ' ' ORDER BY site) FROM sites")" = "alpha beta gamma" ] ||
    fail "the central store does not know the three sites: $(postgres_sql "SELECT site FROM sites")"
echo "ok: each site's neighbours reach the central store under that site, once"

# The local store's rows of a site and the central ones agree once the sender has caught up.
local_sql() {
    sqlite3 -readonly "$work/$1/folder/brellion.sqlite" "$2"
}
counts_agree() {
    [ "$(local_sql "$1" "SELECT COUNT(*) FROM sightings")" = \
        "$(postgres_sql "SELECT COUNT(*) FROM sightings WHERE site = '$1'")" ] &&
        [ "$(local_sql "$1" "SELECT group_concat(id || ':' || kind, ' ') FROM (SELECT * FROM events ORDER BY id)")" = \
            "$(postgres_sql "SELECT string_agg(seq || ':' || kind, ' ' ORDER BY seq) FROM events WHERE site = '$1'")" ]
}
for site in "${!collector[@]}"; do
    for _ in $(seq 100); do counts_agree "$site" && break; sleep 0.1; done
    counts_agree "$site" || fail "the central rows of $site differ from its folder's store:
$(local_sql "$site" "SELECT COUNT(*) FROM sightings; SELECT id, kind FROM events ORDER BY id")"
    events=$(postgres_sql "SELECT string_agg(seq::text, ' ' ORDER BY seq) FROM events WHERE site = '$site'")
    [ -n "$events" ] || fail "no event of $site reached the central store"
    [ "$events" = "$(seq -s ' ' "$(postgres_sql "SELECT COUNT(*) FROM events WHERE site = '$site'")")" ] ||
        fail "the events of $site are not numbered from 1 without a gap: $events"
done
echo "ok: the central sightings and events of each site are its folder's, numbered from 1 without a gap"

# `--devices --all-sites` has a line per device and site, the site last; each site's lines carry
# the hardware addresses its folder's own `--devices` lists.
all=$(site_settings alpha && cd "$work" && "$program" --devices --all-sites) || fail "--devices --all-sites: $all"
[ "$(echo "$all" | head -n 1 | awk '{print $NF}')" = SITE ] || fail "no site column last: $all"
[ "$(echo "$all" | sed 1d | awk '{print $1, $NF}' | sort | uniq -d)" = "" ] || fail "a device listed twice: $all"
for segment in "${segments[@]}"; do
    read -r site _ _ peers <<<"$segment"
    own=$(site_settings "$site" && cd "$work/$site/folder" && "$program" --devices) || fail "--devices of $site: $own"
    own_macs=$(echo "$own" | sed 1d | awk '{print $1}' | sort)
    [ "$own_macs" = "$(expected_pairs $peers | awk '{print $1}')" ] ||
        fail "the folder of $site lists other devices than its segment's: $own"
    [ "$(echo "$all" | awk -v site="$site" '$NF == site {print $1}' | sort)" = "$own_macs" ] ||
        fail "--devices --all-sites lists other devices for $site than its folder: $all"
done
[ "$(echo "$all" | grep -ci '^02-00-5e-00-02-01 ')" = 2 ] || fail "the card met at two sites is not listed twice: $all"
echo "ok: --devices --all-sites lists each folder's devices under its site"

for site in "${!collector[@]}"; do
    kill -TERM "${collector[$site]}"
    status=0
    wait "${collector[$site]}" || status=$?
    unset "collector[$site]"
    [ "$status" -eq 0 ] || fail "SIGTERM ended the $site collector with $status"
done
echo "PASS"
