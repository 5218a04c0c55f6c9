# Sourced by the network tests of the capture sources. Makes a namespace standing for the router,
# with two veth links to a second namespace and a few neighbour entries, and removes both again.
# The caller runs netns_remove from its exit trap.
router=brcap-$$-router
peer=brcap-$$-peer

netns_remove() {
    ip netns del "$router" 2>/dev/null
    ip netns del "$peer" 2>/dev/null
}

# Entries the router's table holds: permanent, stale (a learnt one), and two never resolved.
netns_make() {
    ip netns add "$router" && ip netns add "$peer" &&
        ip link add capv0 netns "$router" type veth peer name capv0p netns "$peer" &&
        ip link add capv1 netns "$router" type veth peer name capv1p netns "$peer" || return 1
    for link in capv0 capv1; do
        ip -n "$router" link set "$link" up && ip -n "$peer" link set "${link}p" up || return 1
    done
    ip -n "$router" link set lo up &&
        ip -n "$router" addr add 198.51.100.1/24 dev capv0 &&
        ip -n "$router" addr add 203.0.113.1/24 dev capv1 &&
        ip -n "$router" neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev capv0 nud permanent &&
        ip -n "$router" neigh add 198.51.100.10 lladdr 02:00:5e:00:00:0a dev capv0 nud permanent &&
        ip -n "$router" neigh add 198.51.100.11 dev capv0 nud incomplete &&
        ip -n "$router" neigh add 198.51.100.12 dev capv0 nud failed &&
        ip -n "$router" neigh add 203.0.113.5 lladdr 02:00:5e:00:00:05 dev capv1 nud stale
}

# The listing of those entries, in the order of the interfaces and addresses.
netns_listing() {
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

# Waits up to 5 seconds for a server of the router namespace to listen: netns_listening tcp|udp PORT
netns_listening() {
    for _ in $(seq 50); do
        [ -n "$(ip netns exec "$router" ss -Hln --"$1" "sport = :$2" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}
