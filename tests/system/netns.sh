# Sourced by tests that need a network of their own: a "switch" namespace holding a bridge, and host
# namespaces each joined to it by a veth pair whose host end is eth0. Every name carries this run's id,
# so parallel runs never meet; use only addresses of 198.51.100.0/24 and 203.0.113.0/24.
#
#   netns_require_root        exits 77 (skipped) unless root with a working "ip netns"
#   netns_trap [command]      on every way out, runs the command given (if any), then netns_cleanup
#   netns_switch              makes the switch namespace with its bridge br0, up
#   netns_host NAME ADDR/LEN  makes host NAME on the switch, with ADDR/LEN on its eth0, up
#   netns_name NAME           prints the namespace name of host NAME (or "switch")
#   netns_exec NAME CMD...    runs a command inside host NAME (or "switch")
#   netns_mac NAME            prints the hardware address of host NAME's eth0, as ip prints it
#   netns_cleanup             ends what still runs in the namespaces made, then deletes them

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
    name=$1
    shift
    ip netns exec "$(netns_name "$name")" "$@"
}

netns_add() {
    ip netns add "$(netns_name "$1")"
    NETNS_MADE="$NETNS_MADE $(netns_name "$1")"
    ip -n "$(netns_name "$1")" link set lo up
}

netns_switch() {
    netns_add switch
    ip -n "$(netns_name switch)" link add br0 type bridge
    ip -n "$(netns_name switch)" link set br0 up
}

netns_host() {
    netns_add "$1"
    NETNS_PORTS=$((NETNS_PORTS + 1))
    port=port$NETNS_PORTS
    ip -n "$(netns_name switch)" link add "$port" type veth peer name eth0 netns "$(netns_name "$1")"
    ip -n "$(netns_name switch)" link set "$port" master br0 up
    ip -n "$(netns_name "$1")" addr add "$2" dev eth0
    ip -n "$(netns_name "$1")" link set eth0 up
}

netns_mac() {
    ip -n "$(netns_name "$1")" -o link show eth0 | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p'
}

netns_cleanup() {
    for ns in $NETNS_MADE; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    done
    for ns in $NETNS_MADE; do ip netns delete "$ns" 2>/dev/null || true; done
    NETNS_MADE=
}
