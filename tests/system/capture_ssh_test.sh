#!/bin/sh
# arp-ssh against OpenSSH's sshd, started on 127.0.0.1 in a namespace of its own that stands for a
# router, with keys made here: the table through a client configuration or options given to
# arp-ssh, and the failures of a host that cannot be reached and a login that is refused.
set -u
capture=$1
. "$(dirname "$0")/netns.sh"
netns_require_root
for tool in ssh ssh-keygen /usr/sbin/sshd; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
work=$(mktemp -d)
made_run=
cleanup() {
    [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
    [ -n "$made_run" ] && rmdir /run/sshd 2>/dev/null
    rm -rf "$work"
}
netns_trap cleanup
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

netns_router || { echo "FAIL: cannot make the namespaces"; exit 1; }
port=$((20000 + $$ % 20000))
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" &&
    ssh-keygen -q -t ed25519 -N '' -f "$work/client_key" || { echo "FAIL: ssh-keygen"; exit 1; }
cp "$work/client_key.pub" "$work/authorized_keys"
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1:$port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
# The keys live under /tmp, which others may write to.
StrictModes no
CONF
# sshd's privilege separation needs this folder.
[ -d /run/sshd ] || { mkdir -m 755 /run/sshd && made_run=yes; }
netns_exec router /usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log" ||
    { cat "$work/sshd.log"; echo "FAIL: sshd does not start"; exit 1; }
netns_listening router tcp "$port" || { cat "$work/sshd.log"; echo "FAIL: sshd does not listen"; exit 1; }

# The client's settings as a configuration (ssh reads ~/.ssh from the user's entry, not from HOME,
# so the test's own goes through -F), and the same as options.
cat >"$work/ssh_config" <<CONF
Host capture-router
    HostName 127.0.0.1
Host *
    Port $port
    User root
    IdentityFile $work/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $work/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
CONF
export HOME="$work"

# Rows under their interface's heading, sorted: the kernel lists its table in no fixed order.
rows() { awk '/^Interface:/ { heading = $0 } /^  [0-9]/ { print heading "|" $0 }' "$1" | sort; }
netns_router_listing >"$work/expected"
rows "$work/expected" >"$work/expected.rows"
# case: name, arguments of arp-ssh
for case in "configuration -F $work/ssh_config capture-router" \
    "options -F /dev/null -p $port -i $work/client_key -o UserKnownHostsFile=$work/known_hosts root@127.0.0.1"; do
    set -- $case
    name=$1
    shift
    netns_exec router "$capture/arp-ssh" "$@" >"$work/out" 2>"$work/err" ||
        fail "$name: status $?: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "$name: wrote to standard error: $(cat "$work/err")"
    rows "$work/out" >"$work/out.rows"
    cmp -s "$work/expected.rows" "$work/out.rows" || fail "$name: listing differs:
$(diff "$work/expected" "$work/out")"
    [ "$(grep -c '^$' "$work/out")" -eq 2 ] && [ "$(grep -c '^  Internet Address' "$work/out")" -eq 2 ] ||
        fail "$name: not two sections: $(cat "$work/out")"
done

# A full temporary folder (a tmpfs of its own, in a mount namespace of its own) cuts no table short.
mkdir "$work/full"
netns_exec router unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
    head -c 1M /dev/zero >"$1/fill" 2>/dev/null
    TMPDIR=$1 exec "$2/arp-ssh" -F "$3/ssh_config" capture-router' - "$work/full" "$capture" "$work" \
    >"$work/out" 2>"$work/err" || fail "full temporary folder: status $?: $(cat "$work/err")"
rows "$work/out" >"$work/out.rows"
cmp -s "$work/expected.rows" "$work/out.rows" || fail "full temporary folder: listing differs:
$(diff "$work/expected" "$work/out")"

# Failures end within 10 seconds with one line: no host at the address, then a key sshd refuses.
expect_failure() {
    name=$1
    shift
    start=$(date +%s)
    netns_exec router "$capture/arp-ssh" "$@" >"$work/out" 2>"$work/err" && fail "$name: succeeded"
    elapsed=$(($(date +%s) - start))
    [ "$elapsed" -lt 10 ] || fail "$name: took $elapsed seconds"
    [ -s "$work/out" ] && fail "$name: printed a listing"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: standard error is not one line: $(cat "$work/err")"
    echo "$name: $elapsed s: $(cat "$work/err")"
}
expect_failure "unreachable host" -F "$work/ssh_config" 198.51.100.99
: >"$work/authorized_keys"
expect_failure "refused key" -F "$work/ssh_config" 127.0.0.1
expect_failure "no arguments"
# A host that ssh would read as an option: its command must not run.
expect_failure "host like an option" -F "$work/ssh_config" "-oProxyCommand=touch $work/proxied"
grep -qF 'the host must not begin with "-"' "$work/err" || fail "host like an option: $(cat "$work/err")"
[ ! -e "$work/proxied" ] || fail "host like an option: ssh ran its proxy command"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
