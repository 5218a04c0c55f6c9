#!/bin/bash
# Three collectors at once, each with a capture script listing 10,000 devices of its own, send to one
# fresh central PostgreSQL store. For each, times from its folder's store holding all its sightings
# to the central store holding all of them under its site; fails when the worst of the three is above
# 10 s, or when a site's central rows are not exactly its own: 10,000 sightings of 10,000 devices,
# events numbered from 1 without a gap, as many as its folder's store holds. Each collector runs in a
# namespace of its own, so that its listener hears nothing of the machine's. Root only (exits 77
# otherwise).
# Usage: central_sites.sh BRELLION [DEVICES]
set -eu
program=$(realpath "$1")
devices=${2:-10000}
here=$(dirname "$0")/../tests/system
. "$here/netns.sh"
netns_require_root
. "$here/postgres.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: needs sqlite3"; exit 77; }
sites=(alpha beta gamma)
target_ms=10000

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
    for site in "${sites[@]}"; do echo "--- $site:"; tail -n 20 "$work/$site.log" 2>/dev/null || true; done
    exit 1
}

postgres_start "$work"
mkdir -m 700 "$work/run"
# A documentation range holds too few addresses for 10,000 devices with one each, and an address
# listed for two devices is a conflict at every check, so the devices have loopback addresses.
for index in "${!sites[@]}"; do
    site=${sites[$index]}
    mkdir -p "$work/$site/config/Brellion" "$work/$site/folder"
    printf '[central]\nurl=%s\n[site]\nname=%s\n[names]\nlookUpDNS=false\n' "$POSTGRES_URL" "$site" \
        >"$work/$site/config/Brellion/Brellion.conf"
    awk -v site="$((index + 1))" -v devices="$devices" 'BEGIN {
        for (i = 1; i <= devices; ++i)
            printf "  %-22s02-00-5e-%02x-%02x-%02x     dynamic\n",
                sprintf("127.%d.%d.%d", site, int(i / 256), i % 256), site, int(i / 256), i % 256
    }' >"$work/$site/listing"
    printf '#!/bin/sh\ncat %s >ArpCache.txt\n' "$work/$site/listing" >"$work/$site/folder/arp.bat"
    chmod 755 "$work/$site/folder/arp.bat"
    netns_add "$site"
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }
for site in "${sites[@]}"; do
    # Not through netns_exec, a shell function, so that $! is the collector itself.
    (unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS &&
        export HOME="$work" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/$site/config" &&
        cd "$work/$site/folder" && exec ip netns exec "$(netns_name "$site")" "$program" --headless) \
        2>"$work/$site.log" &
    collector[$site]=$!
done

local_sql() {
    sqlite3 -readonly "$work/$1/folder/brellion.sqlite" "$2" 2>/dev/null
}
# When each site's folder store first held all its sightings (and how many events then), and when the
# central store first held all those sightings, and those events, of the site.
declare -A local_at=() local_events=() central_at=() events_at=()
deadline=$(($(now_ms) + 120000))
while [ "${#events_at[@]}" -lt "${#sites[@]}" ]; do
    [ "$(now_ms)" -lt "$deadline" ] ||
        fail "not every site complete within 120 s: local ${!local_at[*]}, central ${!central_at[*]}, events ${!events_at[*]}"
    for site in "${sites[@]}"; do
        kill -0 "${collector[$site]}" 2>/dev/null || fail "the $site collector ended"
        [ -z "${local_at[$site]:-}" ] || continue
        held=$(local_sql "$site" "SELECT COUNT(*), (SELECT COALESCE(MAX(id), 0) FROM events) FROM sightings" || true)
        [ "${held%|*}" = "$devices" ] || continue
        local_at[$site]=$(now_ms)
        local_events[$site]=${held#*|}
    done
    # Nothing until the first collector has made the tables.
    central=$(postgres_sql "SELECT site, (SELECT COUNT(*) FROM sightings s WHERE s.site = sites.site),
                                   (SELECT COUNT(*) FROM events e WHERE e.site = sites.site) FROM sites" || true)
    for site in "${!local_at[@]}"; do
        counts=$(echo "$central" | awk -F '|' -v site="$site" '$1 == site { print $2, $3 }')
        [ -n "$counts" ] || continue
        [ -n "${central_at[$site]:-}" ] || [ "${counts% *}" != "$devices" ] || central_at[$site]=$(now_ms)
        [ -n "${events_at[$site]:-}" ] || [ "${counts#* }" -lt "${local_events[$site]}" ] || events_at[$site]=$(now_ms)
    done
    sleep 0.02
done

# Each site's rows, once its events have caught up with its folder's.
for site in "${sites[@]}"; do
    counts=$(postgres_sql "SELECT COUNT(*), COUNT(DISTINCT mac) FROM sightings WHERE site = '$site'")
    [ "$counts" = "$devices|$devices" ] || fail "$site has sightings (rows|devices) $counts, not $devices|$devices"
    events=
    for _ in $(seq 300); do
        events=$(postgres_sql "SELECT COUNT(*), COALESCE(MIN(seq), 0), COALESCE(MAX(seq), 0) FROM events WHERE site = '$site'")
        [ "${events##*|}" != "$(local_sql "$site" "SELECT COALESCE(MAX(id), 0) FROM events")" ] || break
        sleep 0.1
    done
    last=${events##*|}
    [ "$last" -gt 0 ] && [ "$events" = "$last|1|$last" ] ||
        fail "$site's events (count|first|last) are $events, not 1 to its folder's last without a gap"
done

# Prints the line of the worst of the sites' times from $1 to $2 (arrays' names) under the title $3,
# against the target $4 in ms, or "-" for none; fails when it is missed.
report() {
    local -n from=$1 to=$2
    local worst=0 shown= site lag
    for site in "${sites[@]}"; do
        lag=$((to[$site] - from[$site]))
        [ "$lag" -le "$worst" ] || worst=$lag
        shown="${shown:+$shown, }$site $lag"
    done
    if [ "$4" = - ]; then
        printf '%-50s %7d ms  (%s ms)  target -\n' "$3" "$worst" "$shown"
        return 0
    fi
    printf '%-50s %7d ms  (%s ms)  target <= %d ms%s\n' "$3" "$worst" "$shown" "$4" \
        "$([ "$worst" -le "$4" ] || echo "  MISSED")"
    [ "$worst" -le "$4" ]
}
echo
echo "3 collectors at once, $devices devices each, to one central store:"
status=0
report local_at central_at "central catch-up of the sightings, the worst" "$target_ms" || status=1
report local_at events_at "... and of the events, the worst" - || status=1
exit $status
