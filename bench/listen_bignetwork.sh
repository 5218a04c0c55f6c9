#!/bin/sh
# A big network coming up at once: host C sends for 5,000 devices, each heard every 30 s (one
# frame every 6 ms, four rounds), to the listener in host A at its defaults (a bucket of 1,024).
# Shows how many it let in and how long after the first frame the last came in. Root only (exits
# 77 otherwise); fails when one is missing after two minutes.
# Usage: listen_bignetwork.sh BRELLION-LISTEN ARPPAIRS
set -eu
helper=$(realpath "$1")
arppairs=$(realpath "$2")
devices=5000
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root
command -v perl >/dev/null || { echo "SKIP: needs perl"; exit 77; }

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper") <"$work/in" 2>"$work/err" |
    perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%d %s", time * 1e9, $_' >"$work/lines" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
start=$(date +%s%N)
for _ in 1 2 3 4; do
    netns_exec C "$arppairs" eth0 6 "$devices" 1 >/dev/null
done
sleep 1
awk -v start="$start" -v devices="$devices" '
    $2 == "new" && !seen[$4]++ { kept++; last = $1 }
    END {
        within = (last - start) / 1e9
        printf "\n%-62s %9d of %d, the last %.0f s after the first frame  target <= 120 s%s\n",
            "devices each heard every 30 s let in at the defaults", kept, devices, within,
            kept == devices && within <= 120 ? "" : "  MISSED"
        exit !(kept == devices && within <= 120)
    }' "$work/lines"
