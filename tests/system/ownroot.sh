#!/bin/sh
# Runs a daemon written to run a whole machine's network (systemd-networkd, NetworkManager) inside a
# test's network namespace, away from the machine's own state: in a mount and host-name namespace
# of its own, each TARGET folder is a private empty one (tmpfs), filled with a copy of SOURCE's files
# when one is given; /sys is read-only, so that the daemon waits for no udev (as in a container);
# /etc/machine-id is the one given and the host name is HOSTNAME. Nothing the daemon writes under
# the targets reaches the machine's folders, and the targets are mounted in the order given, so a
# later one may lie inside an earlier one (/run, then /run/systemd/network).
# Usage: ownroot.sh HOSTNAME MACHINE-ID-FILE [SOURCE:]TARGET... -- COMMAND...
set -eu
[ -n "${OWNROOT_INSIDE:-}" ] || exec env OWNROOT_INSIDE=1 unshare --mount --uts --propagation private "$0" "$@"
name=$1
machineid=$2
shift 2
made=
while [ "$1" != -- ]; do
    case $1 in
    *:*) source=${1%%:*} target=${1#*:} ;;
    *) source='' target=$1 ;;
    esac
    if [ ! -d "$target" ]; then
        # Only inside a private folder made before: never a new folder on the machine.
        inside=
        for folder in $made; do case $target in "$folder"/*) inside=yes ;; esac; done
        [ -n "$inside" ] || { echo "ownroot.sh: no folder $target" >&2; exit 1; }
        mkdir -p "$target"
    fi
    made="$made $target"
    mount -t tmpfs -o mode=755 ownroot "$target"
    [ -z "$source" ] || cp -a "$source/." "$target/"
    shift
done
shift
mount --bind "$machineid" /etc/machine-id
mount -o remount,bind,ro /sys
hostname "$name"
exec "$@"
