#!/bin/sh
# Builds the Debian package, installs it with apt-get, checks the collectors' units and system user,
# checks that the listener runs for its group alone, starts the installed program on the offscreen
# platform in an empty folder of a network namespace of its own, and checks that its first check
# saved that namespace's one neighbour entry in data.qtx. The package is removed again at the end, pass or fail, and the system user and the
# listener's group too when the install made them.
set -eu
cd "$(dirname "$0")/../.."
source=$(pwd)
build=${BUILD:-build}
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
work=$(mktemp -d)
app=
installed=
made_user=
made_group=
cleanup() {
    # Every step runs, whatever ended before: a kill of a program that already ended must not leave the rest.
    set +e
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$installed" ] && $sudo apt-get remove -y -qq brellion >/dev/null
    [ -n "$made_user" ] && getent passwd brellion >/dev/null && $sudo userdel brellion
    [ -n "$made_group" ] && getent group brellion-listen >/dev/null && $sudo groupdel brellion-listen
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

if dpkg-query -W -f='${Status}' brellion 2>/dev/null | grep -q 'install ok installed'; then
    fail "brellion is installed already; this test would remove it"
fi
make package BUILD="$build"
deb=$(ls "$PWD/$build"/brellion_*.deb)
getent passwd brellion >/dev/null || made_user=yes
getent group brellion-listen >/dev/null || made_group=yes
installed=yes
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install"; }
[ "$(command -v brellion)" = /usr/bin/brellion ] || fail "brellion is not on the search path"
# The listener alone holds a capability, set when installing; a file system without room for it is told.
listener=/usr/lib/brellion/brellion-listen
if grep -q 'cannot hold the capability' "$work/install.log"; then
    echo "note: this file system cannot hold capabilities: $(grep 'cannot hold' "$work/install.log")"
else
    getcap "$listener" | grep -q 'cap_net_raw[=+]ep' || fail "the listener lacks cap_net_raw: $(getcap "$listener")"
    echo "ok: $listener has cap_net_raw"
fi
[ ! -u "$listener" ] && [ ! -u /usr/lib/brellion/brellion ] || fail "a program is setuid"
# A capture helper every local user could run would be a sniffer for each.
[ "$(stat -c %U:%G:%a "$listener")" = root:brellion-listen:750 ] ||
    fail "the listener is not root:brellion-listen of mode 750: $(stat -c %U:%G:%a "$listener")"
echo "ok: $listener may be run by root and the group brellion-listen alone"
for script in arp-default arp-local arp-snmp arp-ssh; do
    file=/usr/lib/brellion/capture/$script
    [ -f "$file" ] && [ "$(stat -c %a "$file")" = 755 ] || fail "$file is no file of mode 755"
done
[ ! -e /usr/lib/brellion/arp.bat ] || fail "the package installs /usr/lib/brellion/arp.bat"
[ -x /usr/lib/brellion/brellion-headless ] || fail "no /usr/lib/brellion/brellion-headless"

# The collectors' units, and the system user the segment collectors run as.
for unit in /usr/lib/systemd/system/brellion-collector@.service /usr/lib/systemd/user/brellion.service; do
    [ -f "$unit" ] || fail "the package does not install $unit"
done
if command -v systemd-analyze >/dev/null; then
    # A template is verified through an instance of it; the user unit as a system one, as verifying
    # with --user needs a user manager running.
    SYSTEMD_LOG_LEVEL=err systemd-analyze verify --man=no /usr/lib/systemd/system/brellion-collector@segment.service \
        >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify brellion-collector@"; }
    SYSTEMD_LOG_LEVEL=err systemd-analyze verify --man=no /usr/lib/systemd/user/brellion.service \
        >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify brellion"; }
    echo "ok: systemd-analyze verify passes both units"
    if SYSTEMD_LOG_LEVEL=err systemd-analyze security --offline=yes --threshold=40 --no-pager \
        /usr/lib/systemd/system/brellion-collector@.service >"$work/security.log" 2>&1; then
        echo "ok: $(grep 'Overall exposure' "$work/security.log")"
    elif grep -q 'Overall exposure' "$work/security.log"; then
        cat "$work/security.log"
        fail "the collector's unit is exposed more than 4.0"
    else
        echo "note: this systemd-analyze cannot score a unit file offline"
    fi
else
    echo "note: no systemd-analyze to verify the units with"
fi
user=$(getent passwd brellion) || fail "the install made no user brellion"
[ "$(echo "$user" | cut -d: -f3)" -lt 1000 ] && [ "$(echo "$user" | cut -d: -f6)" = /var/lib/brellion ] ||
    fail "brellion is no system user at home in /var/lib/brellion: $user"
getent group brellion >/dev/null || fail "the install made no group brellion"
echo "ok: system user $user"

# A member runs the listener, in a network of its own so that it hears nothing of the machine's;
# a user outside the group cannot start it at all. Through env, so that the listener's start is an
# exec by the user, not by setpriv on its way there.
mkdir -m 777 "$work/listen"
status=0
(cd "$work/listen" && exec "$OLDPWD/testkit/ownnetwork.sh" setpriv --reuid=brellion --regid=brellion \
    --groups="$(getent group brellion-listen | cut -d: -f3)" env "$listener" </dev/null) >"$work/member.log" 2>&1 ||
    status=$?
if grep -q 'cannot hold the capability' "$work/install.log"; then
    grep -q 'needs cap_net_raw' "$work/member.log" || fail "a member could not start the listener: $(cat "$work/member.log")"
else
    [ "$status" -eq 0 ] || fail "a member's listener ended with $status: $(cat "$work/member.log")"
fi
status=0
(cd "$work/listen" && exec "$OLDPWD/testkit/ownnetwork.sh" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env "$listener" </dev/null) >"$work/nonmember.log" 2>&1 || status=$?
[ "$status" -eq 126 ] && grep -q 'Permission denied' "$work/nonmember.log" ||
    fail "a user outside brellion-listen ran the listener ($status): $(cat "$work/nonmember.log")"
echo "ok: a member of brellion-listen runs the listener, nobody is refused"

# The collector as its unit starts it: the system user, no-new-privileges, CAP_NET_RAW alone and as
# an ambient capability. The listener must still start; the collector keeps the capability only in
# its permitted set, and the event command it runs holds none.
if ! grep -q 'cannot hold the capability' "$work/install.log"; then
    chmod 711 "$work" && mkdir -m 777 "$work/unit" && mkdir -p "$work/unit/config/Brellion" && chmod -R 777 "$work/unit/config"
    printf '#!/bin/sh\ngrep -E "^Cap(Prm|Eff|Amb)" /proc/self/status >"$PWD/event-caps"\n' >"$work/unit/caps.sh"
    chmod 755 "$work/unit/caps.sh"
    printf '[names]\nlookUpDNS=false\n[events]\ncommand=%s\n' "$work/unit/caps.sh" >"$work/unit/config/Brellion/Brellion.conf"
    (cd "$work/unit" && XDG_CONFIG_HOME="$work/unit/config" exec "$OLDPWD/testkit/ownnetwork.sh" sh -c '
        ip link add e0 type veth peer name e1 && ip link set e0 up && ip link set e1 up &&
        ip addr add 198.51.100.2/24 dev e0 && ip neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev e0 nud permanent &&
        setpriv --reuid=brellion --regid=brellion --groups="$1" --inh-caps=+net_raw --ambient-caps=+net_raw \
            --bounding-set=-all,+net_raw --no-new-privs env brellion --headless &
        collector=$!
        for _ in $(seq 100); do [ -f event-caps ] && break; sleep 0.1; done
        for process in $(pgrep -f "brellion-(headless|listen)"); do
            printf "%s " "$(tr "\0" " " </proc/$process/cmdline)"; grep -E "^Cap(Prm|Eff|Amb)" /proc/$process/status | tr "\n\t" "  "
            echo
        done
        kill $collector; wait $collector' sh "$(getent group brellion-listen | cut -d: -f3)") >"$work/unit.log" 2>&1 || true
    grep -q 'brellion-listen .*CapPrm: 0000000000000000' "$work/unit.log" ||
        fail "the listener did not run under the collector's unit: $(cat "$work/unit.log")"
    grep -q 'brellion-headless .*CapPrm: 0000000000002000 CapEff: 0000000000000000 CapAmb: 0000000000000000' "$work/unit.log" ||
        fail "the collector holds more than a permitted CAP_NET_RAW: $(cat "$work/unit.log")"
    [ -f "$work/unit/event-caps" ] && ! grep -qv ':[[:space:]]*0000000000000000$' "$work/unit/event-caps" ||
        fail "the event command holds capabilities: $(cat "$work/unit/event-caps" 2>/dev/null)"
    echo "ok: under the collector's unit the listener starts and the collector's scripts hold no capability"
fi

# The installed program runs in a network namespace of its own whose neighbour table holds one
# entry the test made, so that it never reads the machine's own.
mkdir "$work/run"
cd "$work/run"
cat >"$work/network.sh" <<'NETWORK'
ip link add e0 type veth peer name e1 && ip link set e0 up && ip link set e1 up &&
    ip addr add 198.51.100.2/24 dev e0 && ip neigh add 198.51.100.9 lladdr 02:00:5e:00:00:09 dev e0 nud permanent &&
    exec "$@"
NETWORK
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" && printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
QT_QPA_PLATFORM=offscreen "$source/testkit/ownnetwork.sh" sh "$work/network.sh" brellion >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do [ -f data.qtx ] && break; sleep 0.1; done
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=
[ -f data.qtx ] || { cat "$work/app.log"; fail "the installed program left no data.qtx"; }
# The device store is opened before the first check, with the installed SQLite library.
[ -f brellion.sqlite ] || { cat "$work/app.log"; fail "the installed program made no brellion.sqlite"; }
[ $(($(stat -c %s data.qtx) % 48)) -eq 0 ] || fail "data.qtx is not made of 48-byte records"
# Byte 0 the address's length and 1-17 its characters, byte 18 the IP's length and 19-33 its characters.
saved=$(od -An -v -tu1 -w48 data.qtx | awk '
    BEGIN { for (c = 32; c < 127; c++) char[c] = sprintf("%c", c) }
    function text(first, count,    i, s) { s = ""; for (i = 0; i < count; i++) s = s char[$(first + i)]; return s }
    { print text(2, $1) "|" text(20, $19) }' | sort -u)
[ "$saved" = "02-00-5e-00-00-09|198.51.100.9   " ] || fail "data.qtx holds \"$saved\", not the one neighbour entry"
echo "ok: data.qtx holds the one entry of the program's neighbour table"

cd /
$sudo apt-get remove -y -qq brellion >/dev/null
installed=
[ ! -e /usr/lib/brellion ] || fail "removing the package left /usr/lib/brellion"
echo "ok: installed, ran and removed $(basename "$deb")"
