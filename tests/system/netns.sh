# Sourced by tests that need a network of their own: a "switch" namespace holding a bridge, and host
# namespaces each joined to it by a veth pair whose host end is eth0; or a "router" joined to a "peer"
# by two links, with neighbour entries to list. Every name carries this run's id, so parallel runs
# never meet; use only addresses of 198.51.100.0/24 and 203.0.113.0/24.
#
#   netns_require_root        exits 77 (skipped) unless root with a working "ip netns"
#   netns_trap [command]      on every way out, runs the command given (if any), then netns_cleanup
#   netns_switch              makes the switch namespace with its bridge br0, up
#   netns_bridge BRIDGE       adds another bridge to the switch, up: a segment of its own
#   netns_host NAME ADDR/LEN [BRIDGE]  makes host NAME on the switch's bridge (br0 unless named),
#                             with ADDR/LEN on its eth0, up
#   netns_router              makes hosts "router" and "peer" joined by capv0-capv0p and capv1-capv1p,
#                             the router with 198.51.100.1/24 on capv0, 203.0.113.1/24 on capv1 and
#                             the neighbour entries that netns_router_listing prints
#   netns_router_listing      prints the router's entries as the capture scripts list them
#   netns_listening NAME tcp|udp PORT  waits up to 5 s for a server inside host NAME to listen on PORT
#   netns_name NAME           prints the namespace name of host NAME (or "switch")
#   netns_exec NAME CMD...    runs a command inside host NAME (or "switch")
#   netns_mac NAME            prints the hardware address of host NAME's eth0, as ip prints it
#   netns_cleanup             ends what still runs in the namespaces made, then deletes them
#
# The functions return a failing status when a step fails, for callers without "set -e". Their own
# variables start with netns_, so that they never overwrite the caller's.

NETNS_ID=brl$$x$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
NETNS_MADE=
NETNS_PORTS=0

netns_require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: needs root for network namespaces"
        exit 77
    fi
    command -v ip >/dev/null || { echo "SKIP: needs ip (iproute2)"; exit 77; }
}

netns_trap() {
    NETNS_ON_EXIT=${1:-:}
    trap 'status=$?; set +e; eval "$NETNS_ON_EXIT"; netns_cleanup; exit $status' EXIT
    trap 'exit 1' INT TERM HUP
}

netns_name() {
    echo "$NETNS_ID-$1"
}

netns_exec() {
    netns_ns=$(netns_name "$1")
    shift
    ip netns exec "$netns_ns" "$@"
}

netns_add() {
    ip netns add "$(netns_name "$1")" || return 1
    NETNS_MADE="$NETNS_MADE $(netns_name "$1")"
    ip -n "$(netns_name "$1")" link set lo up
}

netns_switch() {
    netns_add switch &&
        ip -n "$(netns_name switch)" link add br0 type bridge &&
        ip -n "$(netns_name switch)" link set br0 up
}

netns_bridge() {
    ip -n "$(netns_name switch)" link add "$1" type bridge &&
        ip -n "$(netns_name switch)" link set "$1" up
}

netns_host() {
    netns_add "$1" || return 1
    NETNS_PORTS=$((NETNS_PORTS + 1))
    netns_port=port$NETNS_PORTS
    ip -n "$(netns_name switch)" link add "$netns_port" type veth peer name eth0 netns "$(netns_name "$1")" &&
        ip -n "$(netns_name switch)" link set "$netns_port" master "${3:-br0}" up &&
        ip -n "$(netns_name "$1")" addr add "$2" dev eth0 &&
        ip -n "$(netns_name "$1")" link set eth0 up
}

# A host on the switch with the hardware address, without IPv6 (so that nothing is heard of it
# before its client speaks), the IPv4 if one is given, and a route for a DHCP client's limited
# broadcast.
netns_client() {
    netns_add "$1" || return 1
    ip -n "$(netns_name switch)" link add "port$1" type veth peer name eth0 netns "$(netns_name "$1")" &&
        ip -n "$(netns_name switch)" link set "port$1" master br0 up &&
        netns_exec "$1" ip link set eth0 address "$2" &&
        netns_exec "$1" sysctl -qw net.ipv6.conf.eth0.disable_ipv6=1 || return 1
    if [ -n "${3:-}" ]; then
        netns_exec "$1" ip addr add "$3/24" dev eth0 || return 1
    fi
    netns_exec "$1" ip link set eth0 up &&
        netns_exec "$1" ip route add 255.255.255.255/32 dev eth0
}

# Entries the router's table holds: permanent, stale (a learnt one), and two never resolved.
netns_router() {
    netns_add router && netns_add peer || return 1
    netns_r=$(netns_name router)
    for netns_link in capv0 capv1; do
        ip -n "$netns_r" link add "$netns_link" type veth peer name "${netns_link}p" netns "$(netns_name peer)" &&
            ip -n "$netns_r" link set "$netns_link" up &&
            ip -n "$(netns_name peer)" link set "${netns_link}p" up || return 1
    done
    ip -n "$netns_r" addr add 198.51.100.1/24 dev capv0 &&
        ip -n "$netns_r" addr add 203.0.113.1/24 dev capv1 &&
        ip -n "$netns_r" neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev capv0 nud permanent &&
        ip -n "$netns_r" neigh add 198.51.100.10 lladdr 02:00:5e:00:00:0a dev capv0 nud permanent &&
        ip -n "$netns_r" neigh add 198.51.100.11 dev capv0 nud incomplete &&
        ip -n "$netns_r" neigh add 198.51.100.12 dev capv0 nud failed &&
        ip -n "$netns_r" neigh add 203.0.113.5 lladdr 02:00:5e:00:00:05 dev capv1 nud stale
}

# In the order of the interfaces and addresses; the unresolved entries are not listed.
netns_router_listing() {
    printf '%s\n' "" \
        "Interface: 198.51.100.1 --- capv0" \
        "  Internet Address      Physical Address      Type" \
        "  198.51.100.9          02-00-5e-00-00-09     static" \
        "  198.51.100.10         02-00-5e-00-00-0a     static" \
        "" \
        "Interface: 203.0.113.1 --- capv1" \
        "  Internet Address      Physical Address      Type" \
        "  203.0.113.5           02-00-5e-00-00-05     dynamic"
}

netns_listening() {
    for _ in $(seq 50); do
        [ -n "$(netns_exec "$1" ss -Hln --"$2" "sport = :$3" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}

netns_mac() {
    ip -n "$(netns_name "$1")" -o link show eth0 | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p'
}

netns_cleanup() {
    for netns_ns in $NETNS_MADE; do
        for netns_pid in $(ip netns pids "$netns_ns" 2>/dev/null); do kill "$netns_pid" 2>/dev/null || true; done
    done
    for netns_ns in $NETNS_MADE; do ip netns delete "$netns_ns" 2>/dev/null || true; done
    NETNS_MADE=
}
