#!/bin/sh
# Hosts A and B joined by a veth pair, IPv6 on; the listener runs in A. B's link coming up, its
# duplicate address probe for 2001:db8::b and its datagrams to A must reach A's listener as lines:
# tentative6 for the probe, new6 for B's link-local address and for 2001:db8::b, and router6 once B
# advertises itself as a router (radvd). The listener asks A's interface for all multicast, and
# holds no capability by then.
set -eu
helper=$1
. "$(dirname "$0")/netns.sh"
netns_require_root
command -v bash >/dev/null || { echo "SKIP: needs bash"; exit 77; }

work=$(mktemp -d)
listener=
radvd_pid=
netns_trap '[ -z "$radvd_pid" ] || kill "$radvd_pid" 2>/dev/null || true; [ -z "$listener" ] || kill "$listener" 2>/dev/null || true; rm -rf "$work"'
fail() {
    echo "FAIL: $*"
    for file in "$work"/out "$work"/err "$work"/radvd.log; do [ ! -f "$file" ] || { echo "--- $file"; cat "$file"; }; done
    exit 1
}

# Sends a datagram from host $1 to $2, which has it ask for $2's hardware address first.
send() {
    netns_exec "$1" bash -c "echo hello >/dev/udp/$2/9" || fail "$1 cannot send to $2"
}

# Waits up to the seconds given (5 by default) for the line in A's output.
expect_line() {
    for _ in $(seq $((${3:-5} * 10))); do
        grep -qxF "$1" "$work/out" && return 0
        sleep 0.1
    done
    fail "$2: no line \"$1\" within ${3:-5} s"
}

netns_add A
netns_add B
ip -n "$(netns_name A)" link add eth0 type veth peer name eth0 netns "$(netns_name B)"
for host in A B; do
    netns_exec $host sysctl -qw net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.default.disable_ipv6=0 \
        net.ipv6.conf.eth0.disable_ipv6=0 net.ipv6.conf.eth0.accept_dad=1 net.ipv6.conf.eth0.dad_transmits=1
done
# A takes no address from B's advertisements, so that it sends nothing it was not asked to.
netns_exec A sysctl -qw net.ipv6.conf.eth0.accept_ra=0
netns_exec A ip link set eth0 up
netns_exec A ip -6 addr add 2001:db8::a/64 dev eth0 nodad
mac_b=$(netns_mac B | tr : -)

mkdir "$work/a"
mkfifo "$work/in"
(cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --seen-interval 1) <"$work/in" >"$work/out" 2>"$work/err" &
listener=$!
exec 3>"$work/in"
for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
[ -f "$work/a/ArpSeen.txt" ] || fail "the listener did not start"
grep -q '^CapEff:[[:space:]]*0*$' "/proc/$listener/status" || fail "the listener kept a capability"
allmulti=$(ip -n "$(netns_name A)" -d link show eth0 | sed -n 's/.* allmulti \([0-9]*\) .*/\1/p')
if [ -n "$allmulti" ]; then
    [ "$allmulti" -ge 1 ] || fail "the listener did not ask A's eth0 for all multicast"
    echo "ok: A's interface takes all multicast"
else
    echo "note: this ip shows no multicast count; not checked"
fi

# Up, B probes its link-local address, then its global one.
netns_exec B ip link set eth0 up
netns_exec B ip -6 addr add 2001:db8::b/64 dev eth0
expect_line "tentative6 2001:db8::b $mac_b" "B's probe for 2001:db8::b"
echo "ok: B's duplicate address probe is told as tentative"

for _ in $(seq 50); do
    [ -z "$(netns_exec B ip -6 addr show dev eth0 tentative)" ] && break
    sleep 0.1
done
[ -z "$(netns_exec B ip -6 addr show dev eth0 tentative)" ] || fail "B's addresses stayed tentative"
link_b=$(netns_exec B ip -6 -o addr show dev eth0 scope link | sed -n 's|.* inet6 \([0-9a-f:]*\)/64 .*|\1|p')
link_a=$(netns_exec A ip -6 -o addr show dev eth0 scope link | sed -n 's|.* inet6 \([0-9a-f:]*\)/64 .*|\1|p')
[ -n "$link_a" ] && [ -n "$link_b" ] || fail "no link-local addresses: A $link_a, B $link_b"

send B 2001:db8::a
expect_line "new6 2001:db8::b $mac_b" "B's solicitation for 2001:db8::a"
send B "$link_a%eth0"
expect_line "new6 $link_b $mac_b" "B's solicitation for A's link-local address"
! grep -q "^new6 2001:db8::a \|^new6 $link_a " "$work/out" || fail "A's own frames are told"
echo "ok: B's link-local and global addresses are told as new"

# B answers A's solicitations in advertisements; a second later, heard again, a pair is seen.
sleep 1.5
netns_exec A ip neigh flush dev eth0
send A 2001:db8::b
expect_line "seen6 2001:db8::b $mac_b" "B's advertisement, heard again after the interval"
echo "ok: a pair heard again after the interval is told as seen"

if command -v radvd >/dev/null; then
    printf '%s\n' 'interface eth0 {' '    AdvSendAdvert on;' '    MinRtrAdvInterval 3;' '    MaxRtrAdvInterval 4;' \
        '    AdvDefaultLifetime 600;' '};' >"$work/radvd.conf"
    netns_exec B sysctl -qw net.ipv6.conf.all.forwarding=1
    ip netns exec "$(netns_name B)" radvd -n -m logfile -l "$work/radvd.log" -C "$work/radvd.conf" -p "$work/radvd.pid" 3>&- &
    radvd_pid=$!
    expect_line "router6 $link_b $mac_b" "B's router advertisement" 20
    echo "ok: B's router advertisement is told"
else
    echo "note: no radvd; router advertisements not checked"
fi

exec 3>&-
for _ in $(seq 50); do kill -0 "$listener" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$listener" || status=$?
listener=
[ "$status" -eq 0 ] || fail "the listener ended with status $status"
[ ! -s "$work/err" ] || fail "the listener complained: $(cat "$work/err")"
grep -v -e '^new6 ' -e '^seen6 ' -e '^tentative6 ' -e '^router6 ' -e '^new ' -e '^seen ' "$work/out" &&
    fail "lines of no known kind"
echo "ok: the listener ends with its input"
