#!/bin/sh
# Three hosts A, B and C on one bridge; the ARP listener runs in A. A never talks to C, yet C's pairs
# must reach A's ArpSeen.txt: from a request C broadcasts and from a gratuitous announcement of a new
# IP, but not from one sent on a VLAN that A has no interface for. Without the capability the
# listener must refuse at once with one line, and with it, it must drop it and end when its input does.
# Held still while frames pour in, it loses what its rings cannot hold, and says how many; flooded
# while it runs, its ring grows with every pair told once.
# Told its interfaces, it hears those alone.
set -eu
helper=$1
arpsend=$2
arpflood=$3
. "$(dirname "$0")/netns.sh"
netns_require_root
command -v arping >/dev/null || { echo "SKIP: needs arping (iputils-arping)"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: needs setpriv (util-linux)"; exit 77; }

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
fail() {
    echo "FAIL: $*"
    for file in "$work"/a/ArpSeen.txt "$work"/out "$work"/err; do [ ! -f "$file" ] || { echo "--- $file"; cat "$file"; }; done
    exit 1
}

netns_switch
netns_host A 198.51.100.1/24
netns_host B 198.51.100.2/24
netns_host C 198.51.100.3/24
# The senders counted here are ARP's alone; neighbour discovery has a test of its own.
for host in switch A B C; do netns_exec $host sysctl -qw net.ipv6.conf.all.disable_ipv6=1; done
mac_c=$(netns_mac C | tr : -)

# The row of a pair exactly as the listing writes it.
row() {
    printf '  %-22s%-21s dynamic\n' "$1" "$2"
}

# Waits up to 5 s for the row of a pair in A's listing.
expect_row() {
    for _ in $(seq 50); do
        grep -qxF "$(row "$1" "$2")" "$work/a/ArpSeen.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$3: no row for $1 $2 in ArpSeen.txt within 5 s"
}

# Without the capability: one line naming the reason, a failing status, and no file written.
cp "$helper" "$work/unprivileged"
chmod 755 "$work" "$work/unprivileged"
status=0
(cd "$work" && netns_exec A setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    ./unprivileged </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" -ne 0 ] || fail "without the capability the listener did not fail"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without the capability: not one line on standard error"
grep -qx 'brellion-listen: cannot read ARP frames: Operation not permitted (the program needs cap_net_raw)' "$work/err" ||
    fail "without the capability: $(cat "$work/err")"
[ ! -e "$work/ArpSeen.txt" ] || fail "without the capability the listener wrote ArpSeen.txt"
echo "ok: refuses without the capability"

mkdir "$work/a"
mkfifo "$work/in"
# A second between two lines of a pair rather than a minute, so that "seen" comes quickly, and a
# ring of 1 MiB, which a stopped listener overflows in a moment.
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --seen-interval 1 --ring-mb 1) <"$work/in" >"$work/out" 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || fail "the listener wrote no ArpSeen.txt at start"
grep -q '^CapEff:[[:space:]]*0*$' "/proc/$listener/status" || fail "the listener kept a capability: $(grep ^Cap "/proc/$listener/status")"
grep -q '^CapPrm:[[:space:]]*0*$' "/proc/$listener/status" || fail "the listener kept a permitted capability"
grep -q '^NoNewPrivs:[[:space:]]*1$' "/proc/$listener/status" || fail "the listener did not set no-new-privileges"
echo "ok: the listener holds no capability"

netns_exec C bash -c 'echo hello >/dev/udp/198.51.100.2/9'
expect_row 198.51.100.3 "$mac_c" "a request C broadcast"
grep -qxF "new 198.51.100.3 $mac_c" "$work/out" || fail "no \"new\" line for C on standard output"
grep -qx 'listed [1-9][0-9]*' "$work/out" || fail "no \"listed\" line after the file was written"
! netns_exec A grep -q '^198\.51\.100\.3 ' /proc/net/arp || fail "A's own neighbour table lists C, so it proves nothing"
echo "ok: C's request is listed"

netns_exec C ip addr add 198.51.100.33/24 dev eth0
netns_exec C arping -q -U -c 1 -w 1 -I eth0 198.51.100.33 || true
expect_row 198.51.100.33 "$mac_c" "a gratuitous announcement"
echo "ok: C's gratuitous announcement of a new IP is listed"

# A has no interface for VLAN 10: the kernel hands the frame over untagged but marked for another
# host, and its sender is no neighbour of A's eth0. The untagged frame after it shows it was read.
netns_exec C "$arpsend" eth0 203.0.113.3 10 || fail "cannot send a tagged frame"
netns_exec C "$arpsend" eth0 203.0.113.4 || fail "cannot send an untagged frame"
expect_row 203.0.113.4 "$mac_c" "an untagged announcement after a tagged one"
! grep -q '^  203\.0\.113\.3 ' "$work/a/ArpSeen.txt" || fail "an announcement on a VLAN A has no interface on is listed"
echo "ok: a VLAN-tagged announcement is not listed, an untagged one is"

sleep 1.5
netns_exec C "$arpsend" eth0 203.0.113.4 || fail "cannot send an untagged frame"
for _ in $(seq 50); do grep -qxF "seen 203.0.113.4 $mac_c" "$work/out" && break; sleep 0.1; done
grep -qxF "seen 203.0.113.4 $mac_c" "$work/out" || fail "no \"seen\" line for a pair heard again after the interval"
echo "ok: a pair heard again after the interval is told as seen"

! netns_exec A grep -q '^198\.51\.100\.3' /proc/net/arp || fail "A's own neighbour table lists C"
grep -q '^Interface: 198\.51\.100\.1 --- eth0$' "$work/a/ArpSeen.txt" || fail "no heading for A's eth0"

# A listener whose table holds one pair keeps the first sender and tells how many it ignored.
mkdir "$work/capped"
mkfifo "$work/capped.in"
(cd "$work/capped" && exec ip netns exec "$(netns_name A)" "$helper" --max-pairs 1) <"$work/capped.in" \
    >"$work/capped.out" 2>"$work/capped.err" &
capped=$!
exec 4>"$work/capped.in"
for _ in $(seq 50); do [ -f "$work/capped/ArpSeen.txt" ] && break; sleep 0.1; done
netns_exec C "$arpsend" eth0 203.0.113.5 || fail "cannot send to the capped listener"
netns_exec B "$arpsend" eth0 203.0.113.6 || fail "cannot send to the capped listener"
for _ in $(seq 30); do grep -qx 'ignored 1' "$work/capped.out" && break; sleep 0.1; done
exec 4>&-
wait "$capped" || fail "the capped listener ended with status $?"
grep -qx "new 203.0.113.5 $mac_c" "$work/capped.out" || fail "the capped listener did not take the first sender: $(cat "$work/capped.out")"
grep -qx 'ignored 1' "$work/capped.out" || fail "the capped listener did not tell of the second: $(cat "$work/capped.out" "$work/capped.err")"
grep -q '203\.0\.113\.6' "$work/capped/ArpSeen.txt" && fail "the capped listener listed the second sender"
echo "ok: a full table ignores new senders and says so"

# The kernel drops what a stopped listener's rings cannot hold; the listener counts it once it runs again.
grep -q '^dropped ' "$work/out" && fail "frames told as dropped before any were"
kill -STOP "$listener"
flooded=0
netns_exec C "$arpflood" eth0 20000 2 >/dev/null || flooded=$?
kill -CONT "$listener"
[ "$flooded" -eq 0 ] || fail "cannot flood the listener"
for _ in $(seq 30); do grep -q '^dropped [1-9]' "$work/out" && break; sleep 0.1; done
grep -q '^dropped [1-9]' "$work/out" || fail "no \"dropped\" line after the rings overflowed: $(tail -n 3 "$work/out")"
echo "ok: frames the rings could not hold are told as dropped"
# The largest ring the listener has mapped, in bytes.
largest_ring() {
    most=0
    for range in $(awk '/socket:\[/ { print $1 }' "/proc/$1/maps"); do
        size=$((0x${range#*-} - 0x${range%-*}))
        [ "$size" -le "$most" ] || most=$size
    done
    echo "$most"
}

# A flood its first ring cannot hold for a second grows the ring as it runs, with no pair lost or told
# twice in the swap (a loss the kernel counts would be told as dropped); a listener at the default
# admission beside it lets in no more than its bucket, as it would if a frame taken from both rings
# in the swap counted as its sender heard again.
for kind in grown gated; do
    mkdir "$work/$kind"
    mkfifo "$work/$kind.in"
done
(cd "$work/grown" && exec ip netns exec "$(netns_name A)" "$helper" --burst 1000000 --max-pairs 1000000) \
    <"$work/grown.in" >"$work/grown.out" 2>"$work/grown.err" &
grown=$!
(cd "$work/gated" && exec ip netns exec "$(netns_name A)" "$helper") <"$work/gated.in" >"$work/gated.out" 2>"$work/gated.err" &
gated=$!
exec 7>"$work/grown.in" 8>"$work/gated.in"
for _ in $(seq 50); do [ -f "$work/grown/ArpSeen.txt" ] && [ -f "$work/gated/ArpSeen.txt" ] && break; sleep 0.1; done
before=$(largest_ring "$grown")
[ "$before" -le 1048576 ] || fail "the listener started with a ring of $before bytes"
sent=$(netns_exec C "$arpflood" eth0 20000 2) || fail "cannot flood the growing listener"
for _ in $(seq 50); do [ "$(grep -c '^new ' "$work/grown.out")" -ge "$sent" ] && break; sleep 0.1; done
after=$(largest_ring "$grown")
gated_ring=$(largest_ring "$gated")
sleep 1.2
exec 7>&- 8>&-
wait "$grown" || fail "the growing listener ended with status $?: $(cat "$work/grown.err")"
wait "$gated" || fail "the gated listener ended with status $?: $(cat "$work/gated.err")"
[ "$after" -gt "$before" ] || fail "the ring did not grow under 20,000 frames a second: $before bytes, then $after"
[ "$gated_ring" -gt "$before" ] || fail "the gated listener's ring did not grow: $gated_ring bytes"
# The bucket's 1,024 and its refill of two a second, of which the flood's quiet rule leaves none.
let_in=$(grep -c '^new ' "$work/gated.out" || true)
[ "$let_in" -le 1028 ] || fail "the gated listener let $let_in forged senders in while its ring grew"
told=$(grep '^new ' "$work/grown.out" | sort -u | wc -l)
twice=$(grep '^new ' "$work/grown.out" | sort | uniq -d | wc -l)
dropped=$(grep '^dropped ' "$work/grown.out" | tail -n 1 | cut -d' ' -f2)
[ "$twice" -eq 0 ] || fail "$twice pairs told new twice while the ring grew"
[ $((told + ${dropped:-0})) -ge "$sent" ] || fail "$told of $sent pairs told and ${dropped:-0} frames told dropped"
[ ! -s "$work/grown.err" ] || fail "the growing listener complained: $(cat "$work/grown.err")"
echo "ok: a flood grows the ring from $before to $after bytes, each of $sent pairs told once (${dropped:-0} dropped), $let_in let in at the defaults"
# Listeners told their interfaces: the one named eth0 lists C's announcement, the one named lo
# alone does not, though the same frame reached both.
for named in eth0 lo; do
    mkdir "$work/$named"
    mkfifo "$work/$named.in"
    (cd "$work/$named" && exec ip netns exec "$(netns_name A)" "$helper" --interface "$named") <"$work/$named.in" \
        >"$work/$named.out" 2>"$work/$named.err" &
    eval "only_$named=\$!"
done
exec 5>"$work/eth0.in" 6>"$work/lo.in"
for _ in $(seq 50); do [ -f "$work/eth0/ArpSeen.txt" ] && [ -f "$work/lo/ArpSeen.txt" ] && break; sleep 0.1; done
netns_exec C "$arpsend" eth0 203.0.113.7 || fail "cannot send to the listeners of one interface"
for _ in $(seq 50); do grep -qx "new 203.0.113.7 $mac_c" "$work/eth0.out" && break; sleep 0.1; done
sleep 0.5
exec 5>&- 6>&-
wait "$only_eth0" || fail "the listener of eth0 ended with status $?: $(cat "$work/eth0.err")"
wait "$only_lo" || fail "the listener of lo ended with status $?: $(cat "$work/lo.err")"
grep -qx "new 203.0.113.7 $mac_c" "$work/eth0.out" || fail "the listener of eth0 missed C: $(cat "$work/eth0.out")"
! grep -q '203\.0\.113\.7' "$work/lo.out" "$work/lo/ArpSeen.txt" || fail "the listener of lo alone listed C"
echo "ok: a listener hears only the interfaces it is told"

# Anything but "--max-pairs N" is refused with the usage.
for bad in "--max-pairs 0" "--ring-mb 257" "--interface a/b"; do
    status=0
    netns_exec A "$helper" $bad </dev/null >/dev/null 2>"$work/usage" || status=$?
    [ "$status" -eq 2 ] && grep -q 'usage: brellion-listen' "$work/usage" || fail "$bad: status $status, $(cat "$work/usage")"
done

exec 3>&-
for _ in $(seq 50); do kill -0 "$listener" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$listener" 2>/dev/null || fail "the listener did not end when its input did"
status=0
wait "$listener" || status=$?
listener=
[ "$status" -eq 0 ] || fail "the listener ended with status $status"
[ ! -s "$work/err" ] || fail "the listener complained: $(cat "$work/err")"
ls "$work/a" | grep -qv '^ArpSeen\.txt$' && fail "temporary files left: $(ls "$work/a")"
echo "ok: the listener ends with its input"
