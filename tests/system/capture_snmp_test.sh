#!/bin/sh
# arp-snmp against Debian's snmpd, started on 127.0.0.1 in a namespace of its own that stands for
# a router: over SNMPv2c, over SNMPv3 set up in snmp.conf, from an agent that lacks
# ipNetToPhysicalTable, and against no agent at all. Then the whole program, in the namespace next
# to the router, checks with doc/internals.md's combined arp.bat: the local table and the router's.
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
# IPv6 entries beside them: resolved ones, one never resolved and a multicast group, which are not
# listed, and an address whose zero runs tie, of which RFC 5952 shortens the first.
router=$(netns_name router)
ip -n "$router" -6 neigh add 2001:db8::9 lladdr 02:00:5e:00:00:09 dev capv0 nud permanent &&
    ip -n "$router" -6 neigh add 2001:db8::a lladdr 02:00:5e:00:00:0a dev capv0 nud stale &&
    ip -n "$router" -6 neigh add 2001:db8:0:0:1:0:0:c lladdr 02:00:5e:00:00:0c dev capv0 nud permanent &&
    ip -n "$router" -6 neigh add 2001:db8::b dev capv0 nud incomplete &&
    ip -n "$router" -6 neigh add ff02::1:ff00:9 lladdr 33:33:ff:00:00:09 dev capv0 nud permanent &&
    ip -n "$router" -6 neigh add fe80::1:9 lladdr 02:00:5e:00:00:19 dev capv1 nud reachable ||
    { echo "FAIL: cannot add the IPv6 entries"; exit 1; }
printf '%s\n' "2001:db8::9 02-00-5e-00-00-09" "2001:db8::a 02-00-5e-00-00-0a" \
    "2001:db8::1:0:0:c 02-00-5e-00-00-0c" "fe80::1:9 02-00-5e-00-00-19" >"$work/expected6"
: >"$work/none6"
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
# A community in net-snmp's own file, and snmpbulkwalk seen through a wrapper that notes its arguments.
mkdir "$work/v2c" "$work/spy" "$work/empty"
echo 'defCommunity public' >"$work/v2c/snmp.conf"
chmod 600 "$work/v2c/snmp.conf"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec %s "$@"\n' "$work/arguments" "$(command -v snmpbulkwalk)" >"$work/spy/snmpbulkwalk"
chmod 755 "$work/spy/snmpbulkwalk"
warning='arp-snmp: warning: the community on the command line can be read by every local user; set BRELLION_SNMP_COMMUNITY or defCommunity in ~/.snmp/snmp.conf instead'
# Where the community is known, SNMPv3 would fail: its settings are out of reach.
# Each run replaces an old NeighCache6.txt in its folder, emptied where the agent gives no IPv6 row.
# case: name | environment | arguments after HOST:PORT | standard error | IPv6 listing
mkdir "$work/run"
while IFS='|' read -r name environment arguments expected_error expected6; do
    : >"$work/arguments"
    echo "2001:db8::99 02-00-5e-00-00-99" >"$work/run/NeighCache6.txt"
    (cd "$work/run" && netns_exec router env PATH="$work/spy:$PATH" $environment "$capture/arp-snmp" \
        "127.0.0.1:$port" $arguments) </dev/null >"$work/out" 2>"$work/err" || fail "$name: status $?: $(cat "$work/err")"
    cmp -s "$work/$expected6" "$work/run/NeighCache6.txt" || fail "$name: NeighCache6.txt differs:
$(diff "$work/$expected6" "$work/run/NeighCache6.txt")"
    [ "$(ls -A "$work/run")" = NeighCache6.txt ] || fail "$name: left in the folder: $(ls -A "$work/run")"
    [ "$(cat "$work/err")" = "$expected_error" ] || fail "$name: standard error: $(cat "$work/err")"
    cmp -s "$work/expected" "$work/out" || fail "$name: listing differs:
$(diff "$work/expected" "$work/out")"
    [ -s "$work/arguments" ] || fail "$name: snmpbulkwalk did not run through the wrapper"
    grep -qE -- '(^| )-c|public|legacy' "$work/arguments" &&
        fail "$name: the community is on snmpbulkwalk's command line: $(cat "$work/arguments")"
done <<CASES
community-argument|SNMPCONFPATH=$work/empty|public|$warning|expected6
community-in-environment|SNMPCONFPATH=$work/empty BRELLION_SNMP_COMMUNITY=public|||expected6
without-ipNetToPhysicalTable|SNMPCONFPATH=$work/empty BRELLION_SNMP_COMMUNITY=legacy|||none6
defCommunity-in-snmp.conf|SNMPCONFPATH=$work/v2c|||expected6
v3-from-snmp.conf||||expected6
CASES

# The IPv4 listing is as it was, whatever the agent lists of IPv6, and from a folder where
# NeighCache6.txt cannot be written it still comes, with a warning.
# The script runs as nobody, who may not reach the build folder (a clone in a private temporary
# folder), so it runs from a copy in a folder of its own that everyone may read.
mkdir "$work/locked" "$work/script"
cp "$capture/arp-snmp" "$work/script/"
chmod 755 "$work" "$work/script" "$work/script/arp-snmp"
chmod 555 "$work/locked"
(cd "$work/locked" && netns_exec router env BRELLION_SNMP_COMMUNITY=public setpriv --reuid=nobody --regid=nogroup \
    --clear-groups env SNMPCONFPATH="$work/empty" "$work/script/arp-snmp" "127.0.0.1:$port") >"$work/out" 2>"$work/err" ||
    fail "locked folder: status $?: $(cat "$work/err")"
cmp -s "$work/expected" "$work/out" || fail "locked folder: listing differs"
grep -q 'warning: cannot write NeighCache6.txt' "$work/err" || fail "locked folder: no warning: $(cat "$work/err")"
[ -z "$(ls -A "$work/locked")" ] || fail "locked folder: written: $(ls -A "$work/locked")"

# The documentation's arp.bat, with the build's sources, this agent's port and without its ssh router.
program=$(dirname "$capture")/brellion
readme=$(dirname "$0")/../../doc/internals.md
mkdir "$work/check"
{
    echo '#!/bin/sh'
    sed -n '/^d=\/usr\/lib\/brellion\/capture/,/mv "\$t" ArpCache.txt/p' "$readme" |
        sed -e "s|^d=/usr/lib/brellion/capture|d=$capture|" -e "s|arp-snmp\" 198.51.100.1|arp-snmp\" 198.51.100.1:$port|" \
            -e 's| && "$d/arp-ssh" root@198.51.100.2||'
} >"$work/check/arp.bat"
chmod 700 "$work/check/arp.bat"
grep -q arp-snmp "$work/check/arp.bat" || fail "doc/internals.md holds no combined arp.bat"
ip -n "$(netns_name peer)" addr add 198.51.100.2/24 dev capv0p
ip -n "$(netns_name peer)" neigh add 198.51.100.77 lladdr 02:00:5e:00:00:77 dev capv0p nud permanent
(cd "$work/check" && exec ip netns exec "$(netns_name peer)" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/check" \
    SNMPCONFPATH="$work/v2c" "$program") >"$work/check.log" 2>&1 &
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

# Failures end within 10 seconds with one line: a community the agent ignores, a host snmpbulkwalk
# would read as an option, a walk that never ends, then no agent and an agent that answers for ever.
# expect_failure NAME ENVIRONMENT ARGUMENT...
expect_failure() {
    name=$1
    environment=$2
    shift 2
    start=$(date +%s)
    echo "2001:db8::99 02-00-5e-00-00-99" >"$work/run/NeighCache6.txt"
    (cd "$work/run" && netns_exec router env $environment "$capture/arp-snmp" "$@") >"$work/out" 2>"$work/err" &&
        fail "$name: succeeded"
    [ "$(ls -A "$work/run")" = NeighCache6.txt ] && [ "$(cat "$work/run/NeighCache6.txt")" = "2001:db8::99 02-00-5e-00-00-99" ] ||
        fail "$name: NeighCache6.txt or the folder changed: $(ls -A "$work/run")"
    elapsed=$(($(date +%s) - start))
    [ "$elapsed" -lt 10 ] || fail "$name: took $elapsed seconds"
    [ -s "$work/out" ] && fail "$name: printed a listing"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: standard error is not one line: $(cat "$work/err")"
    echo "$name: $elapsed s: $(cat "$work/err")"
}
expect_failure "unknown community" BRELLION_SNMP_COMMUNITY=nobody "127.0.0.1:$port"
expect_failure "host like an option" BRELLION_SNMP_COMMUNITY=public "-Lf$work/created"
grep -qF 'the host must not begin with "-"' "$work/err" || fail "host like an option: $(cat "$work/err")"
[ ! -e "$work/created" ] || fail "host like an option: snmpbulkwalk took it for an option"
mkdir "$work/endless"
printf '#!/bin/sh\nexec yes ".1.3.6.1.2.1.4.35.1.4.1.1.4.198.51.100.9 \\"02 00 5E 00 00 09\\""\n' >"$work/endless/snmpbulkwalk"
chmod 755 "$work/endless/snmpbulkwalk"
expect_failure "walk without end" "PATH=$work/endless:$PATH BRELLION_SNMP_COMMUNITY=public" "127.0.0.1:$port"
agent=$(cat "$work/snmpd.pid")
kill "$agent"
for _ in $(seq 50); do kill -0 "$agent" 2>/dev/null || break; sleep 0.1; done
expect_failure "agent stopped" BRELLION_SNMP_COMMUNITY=public "127.0.0.1:$port"
expect_failure "no arguments" ""

# A hostile agent in its place: snmpd with handlers of its own for two columns. Over "hostile" every
# ifName holds a line break, markup and a terminal escape; over "endless" ipNetToPhysicalTable has
# an entry after every entry.
cat >"$work/hostile.sh" <<'HANDLER'
#!/bin/sh
case $1 in
names) base=.1.3.6.1.2.1.31.1.1.1.1 last=64 type=octet value='65 0A 20 20 3C 62 3E 2E 3C 2F 62 3E 1B 5B 32 4A' ;;
endless) base=.1.3.6.1.2.1.4.35.1.4.1.1.4.10 last= type=octet value='02 00 5E 00 00 09' ;;
esac
while read -r command; do
    case $command in
    PING) echo PONG ;;
    get | getnext)
        read -r oid
        n=${oid#"$base".}
        case $oid in "$base".*) ;; *) n=0 ;; esac
        case $n in '' | *[!0-9]*) n=0 ;; esac
        [ "$command" = getnext ] && n=$((n + 1))
        if [ "$n" -ge 1 ] && [ "${last:-$n}" -ge "$n" ]; then printf '%s.%s\n%s\n%s\n' "$base" "$n" "$type" "$value"; else echo NONE; fi
        ;;
    set) read -r _ && read -r _ && echo not-writable ;;
    esac
done
HANDLER
chmod 755 "$work/hostile.sh"
cat >"$work/hostile.conf" <<CONF
view all included .1
view named included .1
view named excluded .1.3.6.1.2.1.4.35
rocommunity hostile 127.0.0.1 -V named
rocommunity endless 127.0.0.1 -V all
pass_persist .1.3.6.1.2.1.31.1.1.1.1 $work/hostile.sh names
pass_persist .1.3.6.1.2.1.4.35.1.4 $work/hostile.sh endless
CONF
netns_exec router env MIBS='' SNMP_PERSISTENT_DIR="$work/agent" \
    snmpd -C -c "$work/hostile.conf" -Lf "$work/hostile.log" -p "$work/snmpd.pid" "udp:127.0.0.1:$port"
netns_listening router udp "$port" || fail "the hostile snmpd does not listen: $(cat "$work/hostile.log")"
netns_router_listing | sed 's/--- capv[01]$/--- e?  <b>.<\/b>?[2J/' >"$work/expected"
# Less the peer, which the router has learnt since from the program's check.
(cd "$work/run" && netns_exec router env BRELLION_SNMP_COMMUNITY=hostile "$capture/arp-snmp" "127.0.0.1:$port") 2>"$work/err" |
    grep -v '^  198[.]51[.]100[.]2 ' >"$work/out" || fail "hostile names: no listing: $(cat "$work/err")"
[ -s "$work/err" ] && fail "hostile names: wrote to standard error: $(cat "$work/err")"
cmp -s "$work/expected" "$work/out" || fail "hostile names: listing differs:
$(diff "$work/expected" "$work/out" | cat -A)"
expect_failure "table without end" BRELLION_SNMP_COMMUNITY=endless "127.0.0.1:$port"
agent=$(cat "$work/snmpd.pid")
kill "$agent"
for _ in $(seq 50); do kill -0 "$agent" 2>/dev/null || break; sleep 0.1; done

[ "$failures" -eq 0 ] || exit 1
echo "ok"
