#!/bin/sh
# arp-snmp against Debian's snmpd, started on 127.0.0.1 in a namespace of its own that stands for
# a router: over SNMPv2c, over SNMPv3 set up in snmp.conf, from an agent that lacks
# ipNetToPhysicalTable, and against no agent at all. Then the whole program, in the namespace next
# to the router, checks with the README's combined arp.bat: the local table and the router's.
set -u
capture=$1
. "$(dirname "$0")/netns.sh"
netns_require_root
for tool in snmpd snmpbulkwalk; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
work=$(mktemp -d)
cleanup() {
    [ -f "$work/snmpd.pid" ] && kill "$(cat "$work/snmpd.pid")" 2>/dev/null
    rm -rf "$work"
}
netns_trap cleanup
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

netns_router || { echo "FAIL: cannot make the namespaces"; exit 1; }
port=$((20000 + $$ % 20000))
# The community picks the view: "legacy" sees everything but ipNetToPhysicalTable.
cat >"$work/snmpd.conf" <<CONF
view all included .1
view legacy included .1
view legacy excluded .1.3.6.1.2.1.4.35
rocommunity public 127.0.0.1 -V all
rocommunity public 198.51.100.0/24 -V all
rocommunity legacy 127.0.0.1 -V legacy
createUser capture SHA capture-auth-phrase AES capture-priv-phrase
rouser capture priv -V all
CONF
mkdir "$work/agent" "$work/client"
cat >"$work/client/snmp.conf" <<CONF
defSecurityName capture
defSecurityLevel authPriv
defAuthType SHA
defAuthPassphrase capture-auth-phrase
defPrivType AES
defPrivPassphrase capture-priv-phrase
CONF
# Neither side reads the machine's configuration or keeps state outside the test's folder.
netns_exec router env MIBS='' SNMP_PERSISTENT_DIR="$work/agent" \
    snmpd -C -c "$work/snmpd.conf" -Lf "$work/snmpd.log" -p "$work/snmpd.pid" "udp:127.0.0.1:$port,udp:198.51.100.1:$port"
netns_listening router udp "$port" || { cat "$work/snmpd.log"; echo "FAIL: snmpd does not listen"; exit 1; }
export SNMPCONFPATH="$work/client" SNMP_PERSISTENT_DIR="$work/client" HOME="$work"

netns_router_listing >"$work/expected"
# case: name, arguments after HOST:PORT
for case in "v2c public" "v2c-without-ipNetToPhysicalTable legacy" "v3-from-snmp.conf"; do
    set -- $case
    name=$1
    shift
    netns_exec router "$capture/arp-snmp" "127.0.0.1:$port" "$@" >"$work/out" 2>"$work/err" ||
        fail "$name: status $?: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "$name: wrote to standard error: $(cat "$work/err")"
    cmp -s "$work/expected" "$work/out" || fail "$name: listing differs:
$(diff "$work/expected" "$work/out")"
done

# The README's arp.bat, with the build's sources, this agent's port and without its ssh router.
program=$(dirname "$capture")/brellion
readme=$(dirname "$0")/../../README.md
mkdir "$work/check"
{
    echo '#!/bin/sh'
    sed -n '/^d=\/usr\/lib\/brellion\/capture/,/mv "\$t" ArpCache.txt/p' "$readme" |
        sed -e "s|^d=/usr/lib/brellion/capture|d=$capture|" -e "s|198.51.100.1 public|198.51.100.1:$port public|" \
            -e 's| && "$d/arp-ssh" root@198.51.100.2||'
} >"$work/check/arp.bat"
chmod 700 "$work/check/arp.bat"
grep -q arp-snmp "$work/check/arp.bat" || fail "the README holds no combined arp.bat"
ip -n "$(netns_name peer)" addr add 198.51.100.2/24 dev capv0p
ip -n "$(netns_name peer)" neigh add 198.51.100.77 lladdr 02:00:5e:00:00:77 dev capv0p nud permanent
(cd "$work/check" && exec ip netns exec "$(netns_name peer)" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/check" \
    "$program") >"$work/check.log" 2>&1 &
checker=$!
for _ in $(seq 100); do
    grep -qa 02-00-5e-00-00-77 "$work/check/data.qtx" 2>/dev/null && grep -qa 02-00-5e-00-00-09 "$work/check/data.qtx" && break
    sleep 0.1
done
kill "$checker" 2>/dev/null
wait "$checker" 2>/dev/null
grep -qa 02-00-5e-00-00-77 "$work/check/data.qtx" 2>/dev/null || fail "the history lacks the local table's entry: $(cat "$work/check.log")"
grep -qa 02-00-5e-00-00-09 "$work/check/data.qtx" 2>/dev/null || fail "the history lacks the router's entry: $(cat "$work/check.log")"
grep -qa 02-00-5e-00-00-05 "$work/check/data.qtx" 2>/dev/null || fail "the history lacks the router's other interface"

# Failures end within 10 seconds with one line: a community the agent ignores, then no agent.
expect_failure() {
    name=$1
    shift
    start=$(date +%s)
    netns_exec router "$capture/arp-snmp" "$@" >"$work/out" 2>"$work/err" && fail "$name: succeeded"
    elapsed=$(($(date +%s) - start))
    [ "$elapsed" -lt 10 ] || fail "$name: took $elapsed seconds"
    [ -s "$work/out" ] && fail "$name: printed a listing"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: standard error is not one line: $(cat "$work/err")"
    echo "$name: $elapsed s: $(cat "$work/err")"
}
expect_failure "unknown community" "127.0.0.1:$port" nobody
agent=$(cat "$work/snmpd.pid")
kill "$agent"
for _ in $(seq 50); do kill -0 "$agent" 2>/dev/null || break; sleep 0.1; done
expect_failure "agent stopped" "127.0.0.1:$port" public
expect_failure "no arguments"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
