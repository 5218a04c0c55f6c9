#!/bin/sh
# arp-local over sample tables, with and without passive sightings, and arp-default around it:
# the listing it leaves, its error, and what a kill in the middle leaves behind.
set -u
capture=$1
work=$(mktemp -d)
slow=
cleanup() {
    [ -n "$slow" ] && kill -KILL -"$slow" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

table() {
    echo "IP address       HW type     Flags       HW address            Mask     Device"
    for row; do echo "$row"; done
}
# The program refuses a script its group or others may change, so the build's copies are 755.
for file in "$capture" "$capture/arp-default" "$capture/arp-local" "$capture/arp-snmp" "$capture/arp-ssh"; do
    [ "$(stat -c %a "$file")" = 755 ] || fail "$file has mode $(stat -c %a "$file"), not 755"
done

heading="  Internet Address      Physical Address      Type"

# Interface names no machine has, so that every interface's address is 0.0.0.0 or the sighting's.
# case: name, table rows, ArpSeen.txt (or - for none), expected listing
local_case() {
    name=$1 rows=$2 seen=$3 expected=$4
    dir=$work/$name
    mkdir -p "$dir"
    printf '%s\n' "$rows" | { read -r _; table; cat; } >"$dir/table"
    [ "$seen" = - ] || printf '%s\n' "$seen" >"$dir/ArpSeen.txt"
    (cd "$dir" && "$capture/arp-local" "$dir/table") >"$dir/out" 2>"$dir/err" || fail "$name: status $?"
    [ -s "$dir/err" ] && fail "$name: wrote to standard error: $(cat "$dir/err")"
    printf '%s' "$expected" >"$dir/expected"
    cmp -s "$dir/expected" "$dir/out" || fail "$name: listing differs:
$(diff "$dir/expected" "$dir/out")"
}

local_case "ethernet-only" "
10.9.0.1         0x1         0x2         00:11:22:33:44:55     *        capt0
10.9.0.2         0x20        0x2         80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bb:cc     *        capib0
10.9.0.3         0x20        0x2         80:00:00:49:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bb:dd     *        capib0
10.9.0.10        0x6         0x2         00:11:22:33:44:aa     *        capt0
10.9.0.4         0x1         0x0         00:00:00:00:00:00     *        capt0
10.9.0.5         0x1         0x2         00:00:00:00:00:00     *        capt0
10.9.0.6         0x1         0x6         0A:BB:CC:DD:EE:FF     *        capt0
10.9.0.7         0x1         0x2         00:11:22:33:44:55:66:77     *        capt0
10.9.0.8         0x1         0x2         00:11:22:33:44:77     *        capt1
10.9.0.9         0x1
" - "
Interface: 0.0.0.0 --- capt0
$heading
  10.9.0.1              00-11-22-33-44-55     dynamic
  10.9.0.6              0a-bb-cc-dd-ee-ff     static

Interface: 0.0.0.0 --- capt1
$heading
  10.9.0.8              00-11-22-33-44-77     dynamic
"

# An IP part of more than 3 digits would push the hardware address out of its columns.
local_case "ip-parts-of-1-to-3-digits" "
99999999999999999999.1.1.1 0x1 0x2 02:00:5e:00:00:01     *        capt0
10.9.0.1234      0x1         0x2         02:00:5e:00:00:02     *        capt0
255.255.255.255  0x1         0x2         02:00:5e:00:00:03     *        capt0
10.9.0.4         0x1         0x2         02:00:5e:00:00:04     *        capt0
" "
Interface: 10.9.0.254 --- capt0
$heading
  10.9.0.12345          02-00-5e-00-00-05     dynamic
  10.9.0.6              02-00-5e-00-00-06     dynamic
" "
Interface: 10.9.0.254 --- capt0
$heading
  255.255.255.255       02-00-5e-00-00-03     dynamic
  10.9.0.4              02-00-5e-00-00-04     dynamic
  10.9.0.6              02-00-5e-00-00-06     dynamic
"

local_case "empty-table" "
" - ""

local_case "sightings-merged" "
10.9.0.1         0x1         0x2         00:11:22:33:44:55     *        capt0
10.9.0.2         0x1         0x6         00:11:22:33:44:66     *        capt0
" "
Interface: 10.9.0.254 --- capt0
$heading
  10.9.0.2              00-11-22-33-44-66     dynamic
  10.9.0.7              00-11-22-33-44-55     dynamic
  10.9.0.1              00-11-22-33-44-99     dynamic
  10.9.0.3              00-11-22-33-44-77     dynamic
  10.9.0.4              00-11-22-33-44-7      dynamic
  10.9.0                00-11-22-33-44-78     dynamic
  10.9.0.5

Interface: 10.8.0.254 --- capt9
$heading
  10.8.0.1              00-11-22-33-44-88     dynamic
  10.9.0.3              00-11-22-33-44-77     dynamic
" "
Interface: 10.9.0.254 --- capt0
$heading
  10.9.0.1              00-11-22-33-44-55     dynamic
  10.9.0.2              00-11-22-33-44-66     static
  10.9.0.1              00-11-22-33-44-99     dynamic
  10.9.0.3              00-11-22-33-44-77     dynamic

Interface: 10.8.0.254 --- capt9
$heading
  10.8.0.1              00-11-22-33-44-88     dynamic
"

local_case "sightings-only" "
" "
Interface: 10.8.0.254 --- capt9
$heading
  10.8.0.1              02-00-5E-00-00-01     dynamic
" "
Interface: 10.8.0.254 --- capt9
$heading
  10.8.0.1              02-00-5e-00-00-01     dynamic
"

# Sightings another user could have planted in a shared folder are not read: a link (here to a
# sightings file elsewhere), a pipe that would hold the check, another user's file.
# case: name and how ArpSeen.txt is laid out in the folder given
planted_case() {
    name=$1 plant=$2
    dir=$work/planted-$name
    mkdir -p "$dir"
    table >"$dir/table"
    printf 'Interface: 10.8.0.254 --- capt9\n%s\n  10.8.0.1              02-00-5e-00-00-01     dynamic\n' \
        "$heading" >"$dir/elsewhere"
    (cd "$dir" && eval "$plant") || { fail "planted $name: could not lay it out"; return; }
    (cd "$dir" && timeout 10 "$capture/arp-local" "$dir/table") >"$dir/out" 2>"$dir/err" ||
        fail "planted $name: status $?"
    [ -s "$dir/out" ] && fail "planted $name: its rows were listed: $(cat "$dir/out")"
}
planted_case link "ln -s elsewhere ArpSeen.txt"
planted_case pipe "mkfifo ArpSeen.txt"
if [ "$(id -u)" -eq 0 ]; then
    planted_case other-user "cp elsewhere ArpSeen.txt && chown 65534:65534 ArpSeen.txt"
fi

# An unreadable table fails with one line and no listing.
for missing in "$work/none" "$work"; do
    (cd "$work" && "$capture/arp-local" "$missing") >"$work/out" 2>"$work/err" && fail "arp-local $missing: succeeded"
    [ -s "$work/out" ] && fail "arp-local $missing: printed a listing"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "arp-local $missing: standard error is not one line: $(cat "$work/err")"
done

# arp-default leaves arp-local's listing in ArpCache.txt and nothing else.
dir=$work/default
mkdir "$dir"
cp "$work/ethernet-only/table" "$dir/table"
(cd "$dir" && "$capture/arp-default" "$dir/table") 2>"$work/err" || fail "arp-default: status $?"
cmp -s "$work/ethernet-only/expected" "$dir/ArpCache.txt" || fail "arp-default: ArpCache.txt differs from the listing"
[ "$(cd "$dir" && ls)" = "ArpCache.txt
table" ] || fail "arp-default left: $(ls "$dir")"
[ -s "$work/err" ] && fail "arp-default wrote to standard error: $(cat "$work/err")"

# A failing arp-local fails arp-default with one line, keeping the last listing.
(cd "$dir" && "$capture/arp-default" "$dir/none") 2>"$work/err" && fail "arp-default over no table: succeeded"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "arp-default over no table: standard error is not one line: $(cat "$work/err")"
cmp -s "$work/ethernet-only/expected" "$dir/ArpCache.txt" || fail "arp-default over no table: lost the last listing"
[ "$(cd "$dir" && ls)" = "ArpCache.txt
table" ] || fail "arp-default over no table left: $(ls "$dir")"

# Killed while arp-local waits on a table that never comes, arp-default leaves no temporary file.
# The program ends a script's whole process group; a kill of the script alone must do as well.
# Each run has a group of its own, ended afterwards so that no reader stays blocked on the table.
# case: name and whom to signal
for case in "group -" "script-alone +"; do
    set -- $case
    name=kill-$1
    dir=$work/$name
    mkdir "$dir"
    mkfifo "$dir/table"
    (cd "$dir" && exec setsid "$capture/arp-default" "$dir/table") 2>/dev/null &
    slow=$!
    for _ in $(seq 50); do ls "$dir" | grep -q '^ArpCache.txt[.]' && break; sleep 0.1; done
    ls "$dir" | grep -q '^ArpCache.txt[.]' || fail "$name: arp-default made no temporary file"
    sleep 0.3
    if [ "$2" = - ]; then kill -TERM -"$slow"; else kill -TERM "$slow"; fi
    wait "$slow"
    status=$?
    kill -KILL -"$slow" 2>/dev/null
    slow=
    [ "$status" -ne 0 ] || fail "$name: arp-default ended with status 0 when killed"
    left=$(ls "$dir")
    [ "$left" = table ] || fail "$name: left $left"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok"
