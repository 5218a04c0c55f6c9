#!/bin/sh
# How much the receive ring holds while the listener is held still (SIGSTOP), as a long write or a
# busy machine would hold it: host C sends a burst of new senders to the listener in host A at its
# default ring, then the listener goes on and tells what it kept and what the kernel dropped. Rows:
# a second of 50,000 ARP frames a second, and two seconds of 1,000 (where each block is handed over
# by its timer, part empty). Root only (exits 77 otherwise); fails when a frame of either is lost.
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
for burst in "50000 1" "1000 2"; do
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
    kill -STOP "$listener"
    sent=$(netns_exec C "$arpflood" eth0 "$1" "$2")
    kill -CONT "$listener"
    # The next sweep reads the rings' counts.
    sleep 2.5
    kept=$(grep -c '^new ' "$work/out" || true)
    dropped=$(grep '^dropped ' "$work/out" | tail -n 1 | cut -d' ' -f2)
    printf '%-62s %9d %9d %9d%s\n' "$2 s at $1 frames/s, default ring" "$sent" "$kept" "${dropped:-0}" \
        "$([ "$kept" -eq "$sent" ] || echo '  MISSED')"
    [ "$kept" -eq "$sent" ] || failed=1
    exec 3>&-
    wait "$listener" || true
    listener=
done
exit $failed
