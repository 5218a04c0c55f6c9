#!/bin/sh
# Names devices give themselves, end to end: the real program in host A with its listener, a bus of
# the test's own and a recording notification service; D serves DHCP and DNS with dnsmasq and is A's
# only resolver. B leases an address with a real DHCP client that sends its host name, C announces
# itself over multicast DNS, and E, which only ARPs, is known by D's DNS alone. Each is listed with
# its name and where it came from; B's new-device notice calls it by its name.
# Usage: names_netns_test.sh BRELLION NOTIFYRECORDER MAKEHISTORY NAMESEND ARPSEND
set -eu
program=$(realpath "$1")
recorder=$(realpath "$2")
makehistory=$(realpath "$3")
namesend=$(realpath "$4")
arpsend=$(realpath "$5")
. "$(dirname "$0")/netns.sh"
. "$(dirname "$0")/privatebus.sh"
netns_require_root
command -v dnsmasq >/dev/null || { echo "SKIP: needs dnsmasq"; exit 77; }
command -v busybox >/dev/null && busybox udhcpc --help >/dev/null 2>&1 || { echo "SKIP: needs busybox udhcpc"; exit 77; }

work=$(mktemp -d)
# ip netns exec puts the files of this folder over /etc's for what it runs in A.
etc_a=/etc/netns/$(netns_name A)
stop_all() {
    set +e
    for pid in ${app:-} ${dhcp_client:-} ${dns_server:-}; do kill "$pid" 2>/dev/null; done
    privatebus_stop
    wait 2>/dev/null
    rm -rf "$work" "$etc_a"
    rmdir /etc/netns 2>/dev/null
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    echo "--- notices:"; cat "$work/notices" 2>/dev/null || true
    echo "--- devices:"; devices 2>&1 || true
    echo "--- dnsmasq:"; cat "$work/dnsmasq.log" 2>/dev/null || true
    echo "--- udhcpc:"; cat "$work/udhcpc.log" 2>/dev/null || true
    echo "--- program:"; cat "$work/app.log" 2>/dev/null || true
    exit 1
}
devices() {
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$program" --devices --json)
}
# The device's auto_name and auto_name_source as `brellion --devices --json` lists them, on one line.
auto_name() {
    devices | awk -v mac="\"mac\": \"$1\"" '
        index($0, mac) { found = 1 }
        found && /"auto_name(_source)?":/ { sub(/^[^:]*: "/, ""); sub(/",?$/, ""); line = line (line == "" ? "" : " ") $0 }
        found && /^    }/ { print line; exit }'
}
now_ns() { date +%s%N; }
# Waits until the device is listed with the name and source, at most $4 seconds after $5 (now_ns);
# sets took to how long after $5 it was.
expect_name() {
    expect_deadline=$(($5 + $4 * 1000000000))
    while :; do
        expect_got=$(auto_name "$1")
        [ "$expect_got" != "$2 $3" ] || break
        [ "$(now_ns)" -lt "$expect_deadline" ] ||
            fail "$1 is not listed as \"$2\" from $3 within $4 s, but as \"$expect_got\""
        sleep 0.05
    done
    took=$(awk -v a="$5" -v t="$(now_ns)" 'BEGIN { printf "%.3f", (t - a) / 1e9 }')
}
# A host on the switch with the hardware address, its link up, an address when one is given.
host() {
    netns_add "$1"
    NETNS_PORTS=$((NETNS_PORTS + 1))
    ip -n "$(netns_name switch)" link add "port$NETNS_PORTS" type veth peer name eth0 netns "$(netns_name "$1")"
    ip -n "$(netns_name switch)" link set "port$NETNS_PORTS" master br0 up
    netns_exec "$1" ip link set eth0 address "$2"
    # Without IPv6, so that what the test sends is the first A hears of each.
    netns_exec "$1" sysctl -qw net.ipv6.conf.eth0.disable_ipv6=1
    [ -z "${3:-}" ] || netns_exec "$1" ip addr add "$3" dev eth0
    netns_exec "$1" ip link set eth0 up
}

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=true\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
privatebus_start "$work" "$recorder"
netns_switch
# Multicast is flooded to every port, as an unmanaged switch does.
ip -n "$(netns_name switch)" link set br0 type bridge mcast_snooping 0
mac_b=02:00:5e:00:08:0b
mac_c=02:00:5e:00:08:0c
mac_e=02:00:5e:00:08:0e
label_b=$(echo "$mac_b" | tr : -)
label_c=$(echo "$mac_c" | tr : -)
label_e=$(echo "$mac_e" | tr : -)
host A 02:00:5e:00:08:0a 198.51.100.1/24
host B "$mac_b"
host C "$mac_c" 198.51.100.3/24
host D 02:00:5e:00:08:0d 198.51.100.53/24
host E "$mac_e" 198.51.100.30/24
# B's client sends to the limited broadcast before it has an address.
netns_exec B ip route add 255.255.255.255/32 dev eth0

# D leases from the segment and answers for its leases and for E; it asks no other server.
cat >"$work/dnsmasq.conf" <<CONF
interface=eth0
bind-interfaces
no-resolv
no-hosts
local=/100.51.198.in-addr.arpa/
host-record=nas-e,198.51.100.30
dhcp-range=198.51.100.100,198.51.100.150,255.255.255.0,1h
dhcp-leasefile=$work/dnsmasq.leases
dhcp-authoritative
no-ping
log-dhcp
log-queries
log-facility=$work/dnsmasq.log
pid-file=$work/dnsmasq.pid
CONF
# It stays root, as its files are in the test's own folder.
ip netns exec "$(netns_name D)" dnsmasq --keep-in-foreground --conf-file="$work/dnsmasq.conf" --user=root \
    >"$work/dnsmasq.out" 2>&1 &
dns_server=$!
netns_listening D udp 53 || fail "dnsmasq does not listen"
mkdir -p "$etc_a"
echo "nameserver 198.51.100.53" >"$etc_a/resolv.conf"

# An old history, so that a new device is told at once rather than gathered.
"$makehistory" "$work/data.qtx" 1 02-00-5e-00-00-01 198.51.100.1
cd "$work"
QT_QPA_PLATFORM=offscreen ip netns exec "$(netns_name A)" "$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 100); do [ -f brellion.sqlite ] && [ -f ArpSeen.txt ] && break; sleep 0.1; done
[ -f ArpSeen.txt ] || fail "the program started no listener"
sleep 1

# B's client: its discover and request carry its host name; the bound address goes on its link.
cat >"$work/udhcpc.script" <<SCRIPT
#!/bin/sh
case "\$1" in
bound) ip addr add "\$ip/\$mask" dev "\$interface" && echo "\$ip" >"$work/lease-b" ;;
esac
SCRIPT
chmod +x "$work/udhcpc.script"
leasing=$(now_ns)
ip netns exec "$(netns_name B)" busybox udhcpc -f -q -n -t 3 -T 1 -i eth0 -x hostname:kitchen-pi \
    -s "$work/udhcpc.script" >"$work/udhcpc.log" 2>&1 &
dhcp_client=$!
expect_name "$label_b" kitchen-pi dhcp 2 "$leasing"
echo "ok: B listed as kitchen-pi from its DHCP request $took s after its client started"
for _ in $(seq 50); do kill -0 "$dhcp_client" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$dhcp_client" || status=$?
dhcp_client=
[ "$status" -eq 0 ] || fail "udhcpc ended with status $status"
ip_b=$(cat "$work/lease-b") || fail "B bound no address"
echo "ok: B leased $ip_b from D"

# C makes itself known, then announces its name.
netns_exec C ping -c 1 -W 1 198.51.100.1 >/dev/null || fail "C cannot reach A"
for _ in $(seq 100); do devices | grep -q "\"mac\": \"$label_c\"" && break; sleep 0.05; done
announced=$(now_ns)
netns_exec C "$namesend" mdns printer-c 198.51.100.3 "$mac_c" || fail "C cannot announce itself"
expect_name "$label_c" printer-c mdns 2 "$announced"
echo "ok: C listed as printer-c from its announcement $took s after it"

# E is heard only by its ARP; the name is D's. The resolver is asked after the check that lists E,
# which keeps 5 s from the one before.
arped=$(now_ns)
netns_exec E "$arpsend" eth0 198.51.100.30 || fail "E cannot send its ARP"
expect_name "$label_e" nas-e dns 10 "$arped"
echo "ok: E listed as nas-e from A's resolver $took s after its ARP"
grep -q 'query\[PTR\] 30\.100\.51\.198\.in-addr\.arpa from 198\.51\.100\.1' "$work/dnsmasq.log" ||
    fail "A's question for E did not reach D"

# The notice of B: told once, and by the name B gave itself; its summary may name what B is.
notice_b=$(grep -E "	New .+ on the network	" notices | grep -e "$label_b" -e "$ip_b" | head -n 1)
[ -n "$notice_b" ] || fail "B was not told as a new device"
printf '%s\n' "$notice_b" | grep -q kitchen-pi ||
    fail "B's new-device notice lacks its name kitchen-pi: $notice_b"
echo "ok: B told as kitchen-pi"
kill -0 "$app" 2>/dev/null || fail "the program ended"
echo "PASS"
