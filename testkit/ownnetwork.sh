#!/bin/sh
# Runs a test in a network namespace of its own holding only a loopback, up, so that the machine's
# neighbours, routes and interfaces never reach it. A user other than root gets the namespace
# through a user namespace, and runs the test as itself again inside a second one.
#
#   ownnetwork.sh PROGRAM [ARGUMENT...]
set -eu
if [ "${BRELLION_OWN_NETWORK:-}" != inside ]; then
    BRELLION_OWN_NETWORK=inside
    export BRELLION_OWN_NETWORK
    [ "$(id -u)" -ne 0 ] || exec unshare --net -- "$0" "$@"
    BRELLION_OWN_NETWORK_USER="$(id -u) $(id -g)"
    export BRELLION_OWN_NETWORK_USER
    exec unshare --net --map-root-user -- "$0" "$@"
fi
PATH=$PATH:/usr/sbin:/sbin ip link set lo up
user=${BRELLION_OWN_NETWORK_USER:-}
unset BRELLION_OWN_NETWORK BRELLION_OWN_NETWORK_USER
[ -z "$user" ] || set -- unshare --user --map-user="${user% *}" --map-group="${user#* }" -- "$@"
exec "$@"
