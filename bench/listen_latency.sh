#!/bin/sh
# Time from an ARP frame on the wire to the listener's "new" line and to its row in ArpSeen.txt:
# host C sends new pairs 10 ms, 250 ms and 1 s apart (30, 20 and 10 of them, each group from rest)
# while the listener runs in host A of a namespace network. Each line is stamped as it arrives on
# the listener's standard output; the file is looked at every millisecond. Prints the median and
# the maximum for each spacing. Root only (exits 77 otherwise); fails when a line took more than
# 50 ms or the median row from rest (1 s apart) more than 200 ms.
# Usage: listen_latency.sh BRELLION-LISTEN ARPPAIRS
set -eu
helper=$(realpath "$1")
arppairs=$(realpath "$2")
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root
command -v perl >/dev/null || { echo "SKIP: needs perl"; exit 77; }

work=$(mktemp -d)
listener=
watcher=
# The listener's input closed first, so that it ends and the wait for it returns.
netns_trap 'exec 3>&-; [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true; [ -z "$listener" ] || kill "$listener" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

mkdir "$work/a"
mkfifo "$work/in"
# Every line stamped with the time it arrived, in nanoseconds.
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper") <"$work/in" 2>"$work/err" |
    perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%d %s", time * 1e9, $_' >"$work/lines" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || { cat "$work/err"; echo "FAIL: the listener did not start"; exit 1; }
# Each row the first time the file holds it: the file is replaced whole, so a new inode or size
# means a new listing.
perl -MTime::HiRes=time,sleep -e '
    $| = 1; my ($file, %seen, $last) = ($ARGV[0]);
    while (1) {
        my @s = stat $file;
        if (@s && "$s[1] $s[7] $s[9]" ne ($last // "")) {
            $last = "$s[1] $s[7] $s[9]";
            my $now = time;
            if (open my $in, "<", $file) {
                while (<$in>) { printf "%d %s %s\n", $now * 1e9, $1, $2 if /^  (\S+)\s+(\S+)\s+dynamic/ && !$seen{"$1 $2"}++ }
            }
        }
        sleep 0.001;
    }' "$work/a/ArpSeen.txt" >"$work/rows" &
watcher=$!

: >"$work/sent"
first=1
for group in "10 30" "250 20" "1000 10"; do
    set -- $group
    netns_exec C "$arppairs" eth0 "$1" "$2" "$first" | sed "s/^/$1 /" >>"$work/sent"
    first=$((first + $2))
    # Past the listener's second between writes after the group's last write, so that every group
    # starts from rest: pairs exactly a second apart would otherwise all wait as long as the first.
    sleep 2.1
done
sleep 1

awk '
    FILENAME == ARGV[1] && $2 == "new" { line[$3 " " $4] = $1; next }
    FILENAME == ARGV[2] { row[$2 " " $3] = $1; next }
    FILENAME == ARGV[3] {
        pair = $3 " " $4
        if (!(pair in line) || !(pair in row)) { printf "FAIL: no line or row for %s\n", pair; failed = 1; next }
        n[$1]++
        l[$1, n[$1]] = (line[pair] - $2) / 1e6
        r[$1, n[$1]] = (row[pair] - $2) / 1e6
    }
    function sorted(a, s, count,    i, j, t) {
        for (i = 1; i <= count; i++) t[i] = a[s, i]
        for (i = 2; i <= count; i++) for (j = i; j > 1 && t[j - 1] > t[j]; j--) { x = t[j]; t[j] = t[j - 1]; t[j - 1] = x }
        median = t[int((count + 1) / 2)]
        most = t[count]
    }
    END {
        printf "\n%-52s %8s %8s %8s %8s\n", "ARP frame on the wire to", "line", "line", "row", "row"
        printf "%-52s %8s %8s %8s %8s\n", "", "median", "max", "median", "max"
        split("10 250 1000", spacings, " ")
        for (k = 1; k <= 3; k++) {
            s = spacings[k]
            sorted(l, s, n[s]); lm = median; lx = most
            sorted(r, s, n[s]); rm = median; rx = most
            printf "%-52s %6.1f ms %5.1f ms %5.1f ms %5.1f ms%s\n", sprintf("new pairs %d ms apart (%d)", s, n[s]), lm, lx, rm,
                rx, lx <= 50 && (s != 1000 || rm <= 200) ? "" : "  MISSED"
            failed = failed || lx > 50 || (s == 1000 && rm > 200)
        }
        printf "targets: every line <= 50 ms; the median row 1 s apart (from rest) <= 200 ms\n"
        exit failed
    }' "$work/lines" "$work/rows" "$work/sent"
