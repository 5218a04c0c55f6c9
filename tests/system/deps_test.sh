#!/bin/sh
# Checks that "make run" installs no service and that "make test" leaves the services it brings
# disabled: the run packages and what they depend on ship no boot service beyond a fresh Debian's,
# and the Makefile's disabling step, run on a scratch root holding this machine's server units,
# leaves none of them enabled and those enabled before as they were. Changes nothing outside it.
set -eu
cd "$(dirname "$0")/../.."
for tool in apt-cache update-rc.d systemctl; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# What apt installs for the run packages without recommendations; a fresh Debian has the required
# and important ones already, and x11-common's script only makes /tmp/.X11-unix.
run=$(make -s --no-print-directory print-run-packages)
# shellcheck disable=SC2086
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
    $run | grep -v '^[ <]' | sort -u >"$work/closure"
grep -lE '^(/usr)?/lib/systemd/system/[^/]+\.(service|socket|timer)$|^/etc/init\.d/' /var/lib/dpkg/info/*.list |
    sed 's#.*/##; s#\.list$##; s#:.*##' | sort -u >"$work/services"
unchecked=0
while read -r package; do
    case $(dpkg-query -W -f='${Status} ${Priority}' "$package" 2>/dev/null) in
        'install ok installed required' | 'install ok installed important') ;;
        'install ok installed'*)
            [ "$package" = x11-common ] || ! grep -qx "$package" "$work/services" ||
                fail "make run installs $package, which ships a service: $(dpkg -L "$package" | grep -E 'systemd/system/|init\.d/' | tr '\n' ' ')" ;;
        *) unchecked=$((unchecked + 1)) ;;
    esac
done <"$work/closure"
echo "ok: no package of make run's $(wc -l <"$work/closure") brings a service ($unchecked not installed here, unchecked)"

# The test packages' services, as their installs enable them, on a scratch root; one unit enabled
# before stands for the user's own.
root=$work/root
mkdir -p "$root/etc/init.d" "$root/lib/systemd/system" "$root/etc/systemd/system"
for package in openssh-server snmpd radvd postgresql-common mosquitto; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || continue
    for file in $(dpkg -L "$package" | grep -E '^(/lib/systemd/system/[^/]+\.service|/etc/init\.d/[^/]+)$'); do
        [ -f "$file" ] && cp "$file" "$root$file"
    done
done
units=$(ls "$root/lib/systemd/system")
[ -n "$units" ] || { echo "SKIP: none of the test servers is installed"; exit 77; }
printf '[Unit]\nDescription=Enabled before\n[Install]\nWantedBy=multi-user.target\n' >"$root/lib/systemd/system/own.service"
systemctl --root="$root" --quiet enable own.service
# shellcheck disable=SC2012 # the Makefile lists them so, and the names are plain
boot_links() { ls -d "$root"/etc/systemd/system/*.wants/* "$root"/etc/rc[S2-5].d/S* 2>/dev/null | sort; }
boot_links >"$work/before"
for script in "$root"/etc/init.d/*; do DPKG_ROOT=$root update-rc.d "${script##*/}" defaults >/dev/null 2>&1; done
for unit in $units; do SYSTEMCTL_SKIP_SYSV=1 systemctl --root="$root" --quiet enable "$unit" 2>/dev/null || true; done
[ -n "$(ls "$root"/etc/rc2.d/S* "$root"/etc/systemd/system/multi-user.target.wants/ssh.service 2>/dev/null)" ] ||
    fail "the scratch root's services were not enabled: $(find "$root/etc" -type l)"
make -s --no-print-directory disable-new-services ROOT="$root" ENABLED_BEFORE="$work/before" SUDO= >"$work/disable.log" 2>&1 ||
    { cat "$work/disable.log"; fail "make disable-new-services"; }
left=$(boot_links | grep -v '/own\.service$' || true)
[ -z "$left" ] || fail "still enabled after make disable-new-services: $left"
[ -L "$root/etc/systemd/system/multi-user.target.wants/own.service" ] || fail "the unit enabled before was disabled"
for unit in $units; do
    state=$(systemctl --root="$root" is-enabled "$unit" 2>/dev/null || true)
    case $state in enabled | enabled-runtime | alias) fail "$unit is $state" ;; esac
done
echo "ok: $(echo "$units" | wc -w) server units enabled as on install, disabled by make; the one enabled before kept"
