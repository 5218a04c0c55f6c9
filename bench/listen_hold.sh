#!/bin/sh
# How much the receive ring holds while the listener is held still (SIGSTOP), as a long write or a
# busy machine would hold it: host C sends a burst of new senders to the listener in host A at its
# default ring ceiling, then the listener goes on and tells what it kept and what the kernel dropped.
# Rows: a second of 50,000 ARP frames a second once the listener has heard that rate for a second
# (its ring starts small and grows with the rate heard), and two seconds of 1,000 from a cold start,
# at the ring's first size. Root only (exits 77 otherwise); fails when a frame of either is lost.
# Usage: listen_hold.sh BRELLION-LISTEN ARPFLOOD
set -eu
helper=$(realpath "$1")
arpflood=$(realpath "$2")
. "$(dirname "$0")/../tests/system/netns.sh"
netns_require_root

work=$(mktemp -d)
listener=
netns_trap '[ -z "$listener" ] || kill -CONT "$listener" 2>/dev/null || true; [ -z "$listener" ] || kill "$listener" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"'
netns_switch
netns_host A 198.51.100.1/24
netns_host C 198.51.100.3/24

failed=0
printf '\n%-62s %9s %9s %9s\n' "listener held still while new senders came" sent kept dropped
for burst in "50000 1 1" "1000 2 0"; do
    set -- $burst
    rm -rf "$work/a" "$work/in"
    mkdir "$work/a"
    mkfifo "$work/in"
    # Cap and bucket above the burst, so that every sender is kept when its frame is read.
    (cd "$work/a" && exec ip netns exec "$(netns_name A)" "$helper" --burst 1000000 --max-pairs 1000000) \
        <"$work/in" >"$work/out" 2>"$work/err" &
    listener=$!
    exec 3>"$work/in"
    for _ in $(seq 50); do [ -f "$work/a/ArpSeen.txt" ] && break; sleep 0.1; done
    # The rate heard first, from senders numbered apart from those of the burst.
    if [ "$3" -gt 0 ]; then
        netns_exec C "$arpflood" eth0 "$1" "$3" 1000000 >/dev/null
        sleep 0.5
    fi
    kill -STOP "$listener"
    sent=$(netns_exec C "$arpflood" eth0 "$1" "$2")
    kill -CONT "$listener"
    # The next sweep reads the rings' counts.
    sleep 2.5
    # The burst's senders are numbered from 0, 02-5e-00-00-..
    kept=$(grep -c '^new [^ ]* 02-5e-00-00-' "$work/out" || true)
    dropped=$(grep '^dropped ' "$work/out" | tail -n 1 | cut -d' ' -f2)
    printf '%-62s %9d %9d %9d%s\n' "$2 s at $1 frames/s, $([ "$3" -gt 0 ] && echo "after $3 s of it" || echo "from a cold start")" \
        "$sent" "$kept" "${dropped:-0}" \
        "$([ "$kept" -eq "$sent" ] || echo '  MISSED')"
    [ "$kept" -eq "$sent" ] || failed=1
    exec 3>&-
    wait "$listener" || true
    listener=
done
exit $failed
