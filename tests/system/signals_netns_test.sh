#!/bin/sh
# What devices say of what they are, end to end, from real clients: the program runs headless in
# host A with its listener; B leases with busybox udhcpc, C with ISC dhclient (IPv4, then DHCPv6),
# D with dhcpcd, E publishes a printer's service through avahi-daemon with avahi-publish, F
# announces itself over LLDP and G over CDP with lldpd, H announces a media renderer over SSDP
# with GSSDP (GUPnP's stack), I replays a gateway's announcement, J leases with dhclient as Debian
# sets it up, K with systemd-networkd, L with NetworkManager's own client and M with dhcpcd as
# ChromeOS's network daemon starts it. Each one's signals are printed by `brellion --signals` as the test expects, and
# each one's kind and system in `brellion --devices --json`. The gateway's announcement in tests/data/ssdp is no
# capture: MiniUPnPd announces only with a router set up around it, so the file holds the lines of
# an alive announcement as the UPnP device architecture lays them out, with MiniUPnPd's SERVER.
# Usage: signals_netns_test.sh BRELLION NAMESEND ANNOUNCEMENT SSDPANNOUNCE
set -eu
program=$(realpath "$1")
namesend=$(realpath "$2")
announcement=$(realpath "$3")
ssdpannounce=$(realpath "$4")
ownroot=$(dirname "$(realpath "$0")")/ownroot.sh
. "$(dirname "$0")/netns.sh"
netns_require_root
for tool in dhclient dhcpcd avahi-daemon avahi-publish lldpd dbus-daemon unshare NetworkManager; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
[ -x /lib/systemd/systemd-networkd ] || { echo "SKIP: needs systemd-networkd"; exit 77; }
busybox udhcpc --help >/dev/null 2>&1 || { echo "SKIP: needs busybox udhcpc"; exit 77; }
/usr/bin/python3 -c 'import gi; gi.require_version("GSSDP", "1.6")' 2>/dev/null ||
    { echo "SKIP: needs GSSDP's introspection data (gir1.2-gssdp-1.6, python3-gi)"; exit 77; }

work=$(mktemp -d)
pids=
stop_all() {
    set +e
    for pid in ${app:-} $pids; do kill "$pid" 2>/dev/null; done
    [ ! -f "$work/bus.pid" ] || kill "$(cat "$work/bus.pid")" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
netns_trap stop_all
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
    exit 1
}
signals() {
    (cd "$work" && "$program" --signals "$1" 2>/dev/null)
}
# Waits up to 20 s (a client loaded by other tests can be slow to send) for the line among what
# `brellion --signals` prints of the device.
expect_signal() {
    for _ in $(seq 400); do
        signals "$1" | grep -qxF "$2" && return 0
        sleep 0.05
    done
    fail "$3: no \"$2\" in brellion --signals $1, but: $(signals "$1" | tr '\n' '|')"
}
# Same for a line that starts with the text.
expect_signal_start() {
    for _ in $(seq 400); do
        signals "$1" | grep -q "^$2" && return 0
        sleep 0.05
    done
    fail "$3: no line starting \"$2\" in brellion --signals $1, but: $(signals "$1" | tr '\n' '|')"
}
# Runs a client in the background inside the host; its pid joins those ended on the way out.
in_host() {
    host_name=$1
    log=$2
    shift 2
    ip netns exec "$(netns_name "$host_name")" "$@" >"$work/$log.log" 2>&1 &
    pids="$pids $!"
}
host() {
    netns_add "$1"
    NETNS_PORTS=$((NETNS_PORTS + 1))
    ip -n "$(netns_name switch)" link add "port$NETNS_PORTS" type veth peer name eth0 netns "$(netns_name "$1")"
    ip -n "$(netns_name switch)" link set "port$NETNS_PORTS" master br0 up
    netns_exec "$1" ip link set eth0 address "$2"
    [ -z "${3:-}" ] || netns_exec "$1" ip addr add "$3" dev eth0
    netns_exec "$1" ip link set eth0 up
    # A client sends to the limited broadcast before it has an address.
    netns_exec "$1" ip route add 255.255.255.255/32 dev eth0
}

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion"
printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
netns_switch
# Multicast is flooded to every port, as an unmanaged switch does.
ip -n "$(netns_name switch)" link set br0 type bridge mcast_snooping 0
# LLDP's group (01:80:c2:00:00:0e) is passed on too: here F and G stand for the switch A is plugged
# into, which a real bridge would keep to itself.
ip -n "$(netns_name switch)" link set br0 type bridge group_fwd_mask 0x4000
host A 00:00:5e:00:53:0a 198.51.100.1/24
for name in B C D E F G H I; do
    host "$name" "00:00:5e:00:53:0$(printf %s "$name" | tr 'BCDEFGHI' 'bcdef012')" "198.51.100.$(printf %s "$name" |
        tr 'BCDEFGHI' '23456789')/24"
done
# J leases with dhclient as Debian sets it up, K with systemd-networkd and L with NetworkManager's
# own client. The addresses are the ones for documentation (RFC 7042), not private ones, as a
# client's own card has.
host J 00:00:5e:00:53:03 198.51.100.10/24
host K 00:00:5e:00:53:04
host L 00:00:5e:00:53:05
host M 00:00:5e:00:53:06 198.51.100.13/24
mac() { echo "00-00-5e-00-53-0$(printf %s "$1" | tr 'BCDEFGHIJKLM' 'bcdef0123456')"; }

cd "$work"
ip netns exec "$(netns_name A)" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$program" --headless \
    2>"$work/app.log" &
app=$!
for _ in $(seq 100); do [ -f brellion.sqlite ] && [ -f ArpSeen.txt ] && break; sleep 0.1; done
[ -f ArpSeen.txt ] || fail "the program started no listener"
sleep 1

in_host B udhcpc busybox udhcpc -f -n -t 3 -T 1 -i eth0 -s /bin/true
expect_signal "$(mac B)" "dhcp-options 1,3,6,12,15,28,42" "udhcpc's request list"
expect_signal_start "$(mac B)" "dhcp-vendor udhcp 1\." "udhcpc's vendor class"
expect_signal "$(mac B)" "dhcp-client-id ether" "udhcpc's client identifier"
echo "ok: busybox udhcpc: request list, vendor class and client identifier"

printf 'request subnet-mask, broadcast-address, routers, domain-name, domain-name-servers, host-name;\n' \
    >"$work/dhclient.conf"
printf 'send fqdn.fqdn "pantry-pi";\nrequest dhcp6.name-servers, dhcp6.domain-search;\n' >"$work/dhclient6.conf"
in_host C dhclient dhclient -4 -d -cf "$work/dhclient.conf" -lf "$work/dhclient.leases" -pf "$work/dhclient.pid" \
    -sf /bin/true eth0
expect_signal "$(mac C)" "dhcp-options 1,28,3,15,6,12" "dhclient's request list"
# A DHCPv6 client sends from its link-local address, once that has passed duplicate detection.
for _ in $(seq 100); do
    netns_exec C ip -6 addr show dev eth0 scope link | grep -q tentative || break
    sleep 0.05
done
in_host C dhclient6 dhclient -6 -d -cf "$work/dhclient6.conf" -lf "$work/dhclient6.leases" \
    -pf "$work/dhclient6.pid" -sf /bin/true eth0
expect_signal "$(mac C)" "dhcp6-options 23,24" "dhclient's DHCPv6 option request"
echo "ok: ISC dhclient: its request lists over DHCP and DHCPv6"
in_host J dhclient-debian dhclient -4 -d -lf "$work/dhclient-j.leases" -pf "$work/dhclient-j.pid" -sf /bin/true eth0
expect_signal "$(mac J)" "dhcp-options 1,28,2,3,15,6,119,12,44,47,26,121,42" "Debian's dhclient's request list"

# Raspberry Pi OS's lines for dhcpcd, which keeps its state (its DUID, its pid file) in folders of
# its own (tests/system/ownroot.sh).
printf '%s\n' 6b2e7a1c0f3d4e5a8b9c0d1e2f3a4b5c >"$work/machine-id"
printf 'hostname\nclientid\npersistent\noption rapid_commit\noption domain_name_servers, domain_name, domain_search, host_name\noption classless_static_routes\noption interface_mtu\nrequire dhcp_server_identifier\nslaac private\n' \
    >"$work/dhcpcd.conf"
in_host D dhcpcd "$ownroot" pantry-pi "$work/machine-id" /run /var/lib/dhcpcd -- \
    dhcpcd -4 -B -L -t 0 -c /bin/true -f "$work/dhcpcd.conf" eth0
expect_signal_start "$(mac D)" "dhcp-vendor dhcpcd-9\.[0-9.]*:Linux-" "dhcpcd's vendor class"
expect_signal "$(mac D)" "dhcp-options 1,121,3,6,12,15,26,28,33,51,54,58,59,119" "dhcpcd's request list"
expect_signal "$(mac D)" "dhcp-client-id ether" "dhcpcd's client identifier"
echo "ok: dhcpcd: its vendor class, request list and client identifier"
# dhcpcd started with the arguments ChromeOS's shill gives it (platform2 shill/network/dhcpcd_proxy.cc),
# no configuration file besides; Debian's dhcpcd 9.4.1 has no name for -o captive_portal_uri (114).
in_host M dhcpcd-shill "$ownroot" chromebook-m "$work/machine-id" /run /var/lib/dhcpcd -- \
    dhcpcd -B -i chromeos -q -o wpad_url --clientid --nodelay --noconfigure -4 -A -K \
    -f /dev/null -c /bin/true eth0
expect_signal "$(mac M)" "dhcp-vendor chromeos" "dhcpcd's vendor class as shill sets it"
echo "ok: dhcpcd as ChromeOS's shill starts it: its vendor class"

# avahi-daemon on a system bus of the test's own, with a printer's service published through it.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-pid >"$work/bus.pid"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
printf '[server]\nuse-ipv6=no\nallow-interfaces=eth0\n[publish]\npublish-workstation=no\npublish-hinfo=no\n' \
    >"$work/avahi.conf"
in_host E avahi "$ownroot" office-printer "$work/machine-id" /run -- avahi-daemon --no-drop-root --no-chroot \
    --no-rlimits --no-proc-title -f "$work/avahi.conf"
for _ in $(seq 100); do grep -q 'Server startup complete' "$work/avahi.log" && break; sleep 0.05; done
in_host E publish avahi-publish -s "Office printer" _ipp._tcp 631 "ty=Brother HL-L2350DW series" \
    "product=(Brother HL-L2350DW series)"
expect_signal "$(mac E)" "mdns-service _ipp._tcp" "the service avahi announces"
expect_signal "$(mac E)" "mdns-model ty=Brother HL-L2350DW series" "the printer's model in its TXT record"
expect_signal "$(mac E)" "mdns-model product=(Brother HL-L2350DW series)" "the printer's product in its TXT record"
echo "ok: avahi-daemon: the service type and the model published"

# systemd-networkd and NetworkManager as a machine runs them, each kept to its host's namespaces
# (tests/system/ownroot.sh) with its settings and state in folders of its own; each sets the
# address its settings name beside asking DHCP, which no one answers. NetworkManager reaches the test's own
# system bus, which avahi-daemon uses too; systemd-networkd waits for a bus in its empty /run.
mkdir -p "$work/networkd" "$work/netif"
chown systemd-network:systemd-network "$work/netif"
printf '[Match]\nName=eth0\n[Network]\nAddress=198.51.100.11/24\nDHCP=ipv4\nLinkLocalAddressing=no\nIPv6AcceptRA=no\n' \
    >"$work/networkd/50-eth0.network"
in_host K networkd "$ownroot" attic-server "$work/machine-id" /run "$work/networkd:/run/systemd/network" \
    "$work/netif:/run/systemd/netif" /etc/systemd/network /usr/lib/systemd/network -- \
    env -u DBUS_SYSTEM_BUS_ADDRESS SYSTEMD_LOG_TARGET=console /lib/systemd/systemd-networkd
expect_signal "$(mac K)" "dhcp-options 1,3,6,12,15,33,42,120,121" "systemd-networkd's request list"
expect_signal "$(mac K)" "dhcp-client-id duid" "systemd-networkd's client identifier"
echo "ok: systemd-networkd: its request list and client identifier"

mkdir -p "$work/nm/system-connections"
printf '[main]\nplugins=keyfile\ndhcp=internal\ndns=none\nrc-manager=unmanaged\nauth-polkit=false\nhostname-mode=none\nno-auto-default=*\n' \
    >"$work/nm/NetworkManager.conf"
printf '[connection]\nid=wired\ntype=ethernet\ninterface-name=eth0\n[ipv4]\nmethod=auto\naddress1=198.51.100.12/24\ndhcp-hostname=study-laptop\ndhcp-timeout=2147483647\n[ipv6]\nmethod=ignore\n' \
    >"$work/nm/system-connections/wired.nmconnection"
chmod 600 "$work/nm/system-connections/wired.nmconnection"
in_host L networkmanager "$ownroot" study-laptop "$work/machine-id" /run "$work/nm:/etc/NetworkManager" \
    /var/lib/NetworkManager -- NetworkManager --no-daemon --debug
expect_signal "$(mac L)" "dhcp-options 1,2,6,12,15,26,28,121,3,33,40,41,42,119,249,252,17" \
    "NetworkManager's request list"
expect_signal "$(mac L)" "dhcp-client-id ether" "NetworkManager's client identifier"
echo "ok: NetworkManager's own DHCP client: its request list and client identifier"

# lldpd on a host name and with a /run (its chroot) of its own, told what to say of itself; its
# unprivileged half reaches its socket through the test's folder.
chmod 755 "$work"
printf 'configure system capabilities enabled bridge,router\n' >"$work/lldpd.conf"
in_host F lldpd "$ownroot" hall-switch "$work/machine-id" /run -- lldpd -d -k -S "Brellion hall switch" \
    -u "$work/lldpd-f.socket" -O "$work/lldpd.conf" -I eth0
expect_signal "$(mac F)" "lldp-name hall-switch" "the LLDP system name"
expect_signal "$(mac F)" "lldp-description Brellion hall switch" "the LLDP system description"
expect_signal "$(mac F)" "lldp-capabilities bridge,router" "the LLDP capabilities enabled"
echo "ok: lldpd: system name, description and capabilities over LLDP"

in_host G cdp "$ownroot" cellar-switch "$work/machine-id" /run -- lldpd -d -k -cc -S "Brellion cellar switch" \
    -P WS-C2960 -u "$work/lldpd-g.socket" -O "$work/lldpd.conf" -I eth0
expect_signal "$(mac G)" "lldp-name cellar-switch" "the CDP device id"
expect_signal "$(mac G)" "lldp-description WS-C2960 Brellion cellar switch" "the CDP platform and software"
echo "ok: lldpd: device id, platform and software over CDP"

in_host H gssdp "$ssdpannounce" eth0 urn:schemas-upnp-org:device:MediaRenderer:1 \
    http://198.51.100.8:49152/description.xml
expect_signal "$(mac H)" "ssdp-type urn:schemas-upnp-org:device:MediaRenderer:1" "GSSDP's announced type"
expect_signal_start "$(mac H)" "ssdp-server Linux/[0-9][^ ]* UPnP/1.0 GSSDP/1\." "GSSDP's SERVER header"
echo "ok: GSSDP: the SSDP announcement's server and type"

netns_exec I "$namesend" ssdp "$announcement" 198.51.100.9 00:00:5e:00:53:02 || fail "I cannot announce itself"
expect_signal "$(mac I)" "ssdp-server Debian/12 UPnP/1.1 MiniUPnPd/2.3.3" "the announcement's SERVER header"
expect_signal "$(mac I)" "ssdp-type urn:schemas-upnp-org:device:InternetGatewayDevice:1" "the announcement's type"
echo "ok: a gateway's SSDP announcement replayed: its server and type"

# What each one is, from those first frames, in `brellion --devices --json` once it is listed (its
# ARP for A lists it).
kind_of() {
    (cd "$work" && "$program" --devices --json 2>/dev/null) | /usr/bin/python3 -c '
import json, sys
for device in json.load(sys.stdin):
    if device["mac"] == sys.argv[1]:
        print(device["kind"] + "|" + device["system"])' "$1"
}
expect_kind() {
    netns_exec "$1" ping -c 1 -W 1 198.51.100.1 >/dev/null 2>&1 || true
    for _ in $(seq 200); do
        case "$(kind_of "$(mac "$1")")" in $2) return 0 ;; esac
        sleep 0.1
    done
    fail "$3 is not listed as \"$2\" but as \"$(kind_of "$(mac "$1")")\""
}
expect_kind B "unknown|embedded Linux (busybox 1.*)" "busybox udhcpc"
expect_kind J "computer|Linux" "Debian's dhclient"
expect_kind D "computer|Linux" "dhcpcd"
expect_kind K "computer|Linux" "systemd-networkd"
expect_kind L "computer|Linux" "NetworkManager"
expect_kind M "laptop|ChromeOS" "dhcpcd as shill starts it"
# Of those that name no system, the one guessed from an IPv6 address made of the hardware address
# depends on whether the program heard it yet.
expect_kind E "printer|*" "avahi's printer"
expect_kind F "network|*" "lldpd over LLDP"
expect_kind G "network|*" "lldpd over CDP"
expect_kind H "tv|Linux" "GSSDP's media renderer"
expect_kind I "network|*" "the gateway's announcement"
echo "ok: the kinds and systems in --devices --json: udhcpc, dhclient, dhcpcd, systemd-networkd, NetworkManager, shill's dhcpcd, avahi, lldpd, GSSDP, the gateway"

status=0
(cd "$work" && "$program" --signals 00-00-5e-00-53 2>"$work/bad.log") || status=$?
[ "$status" -eq 1 ] && grep -q "00-00-5e-00-53 is no hardware address" "$work/bad.log" ||
    fail "a bad address ended with $status: $(cat "$work/bad.log")"
status=0
quiet=$(cd "$work" && "$program" --signals 00:00:5e:00:53:99 2>"$work/quiet.log") || status=$?
[ "$status" -eq 0 ] && [ -z "$quiet" ] && grep -q "nothing was heard from 00-00-5e-00-53-99" "$work/quiet.log" ||
    fail "a device never heard ended with $status: $quiet $(cat "$work/quiet.log")"
status=0
(cd "$work" && "$program" --signals "$(mac B)" --devices 2>"$work/both.log") || status=$?
[ "$status" -eq 2 ] && grep -q "go one at a time" "$work/both.log" ||
    fail "--signals with --devices ended with $status: $(cat "$work/both.log")"
echo "ok: a bad address, a device never heard and --signals beside --devices are told"

kill -0 "$app" 2>/dev/null || fail "the program ended"
echo "PASS"
