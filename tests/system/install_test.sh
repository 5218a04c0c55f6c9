#!/bin/sh
# Installs the build under a temporary prefix and starts the program there as the menu and a
# terminal would: through the launcher and through the bin/ link. Either way the program must find
# its own capture script, as the working folder and the search path hold none.
set -eu
cmake=$1
build=$2
work=$(mktemp -d)
app=
# Outside a namespace of its own the program must not ask the machine's resolver about the devices it lists.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Brellion" && printf '[names]\nlookUpDNS=false\n' >"$XDG_CONFIG_HOME/Brellion/Brellion.conf"
cleanup() {
    # Every step runs, whatever ended before: a kill of a program that already ended must not leave the rest.
    set +e
    [ -n "$app" ] && kill "$app" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
program=$prefix/lib/brellion/brellion
for file in "$program" "$prefix/lib/brellion/brellion-launch" "$prefix/lib/brellion/brellion-listen"; do
    [ -f "$file" ] && [ -x "$file" ] || fail "$file is no executable file"
done
# The program refuses a script its group or others may change.
for script in arp-default arp-local arp-snmp arp-ssh; do
    file=$prefix/lib/brellion/capture/$script
    [ -f "$file" ] && [ "$(stat -c %a "$file")" = 755 ] || fail "$file is no file of mode 755"
done
[ "$(stat -c %a "$prefix/lib/brellion/capture")" = 755 ] || fail "lib/brellion/capture is not of mode 755"
[ ! -e "$prefix/lib/brellion/arp.bat" ] || fail "lib/brellion/arp.bat would stand in for the default script"
[ -L "$prefix/bin/brellion" ] || fail "bin/brellion is no link"
[ "$(readlink -f "$prefix/bin/brellion")" = "$(readlink -f "$program")" ] || fail "bin/brellion leads elsewhere"
entry=$prefix/share/applications/example.brellion.Brellion.desktop
grep -qx "Exec=$prefix/lib/brellion/brellion-launch" "$entry" ||
    fail "the menu entry does not start the launcher: $(grep ^Exec= "$entry")"

PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH QT_QPA_PLATFORM=offscreen
for folder in $(echo "$PATH" | tr ':' ' '); do
    [ ! -e "$folder/arp.bat" ] || fail "$folder/arp.bat would stand in for the installed script"
done

# Starts a command in the background in the folder given, and waits for a capture file in the
# folder expected: the capture script writes it in the program's working folder.
expect_capture() {
    name=$1 start_in=$2 expected=$3
    shift 3
    mkdir -p "$start_in"
    (cd "$start_in" && exec "$@") >"$work/$name.log" 2>&1 &
    app=$!
    for _ in $(seq 200); do [ -f "$expected/ArpCache.txt" ] && break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    [ -f "$expected/ArpCache.txt" ] || { cat "$work/$name.log"; fail "$name: no ArpCache.txt in $expected"; }
    echo "ok: $name"
}

expect_capture "through the bin link" "$work/terminal" "$work/terminal" "$prefix/bin/brellion"
expect_capture "launcher, XDG_DATA_HOME set" "$work" "$work/xdg/brellion" \
    env HOME="$work/home1" XDG_DATA_HOME="$work/xdg" "$prefix/lib/brellion/brellion-launch"
expect_capture "launcher, XDG_DATA_HOME unset" "$work" "$work/home2/.local/share/brellion" \
    env -u XDG_DATA_HOME HOME="$work/home2" "$prefix/lib/brellion/brellion-launch"
expect_capture "launcher, XDG_DATA_HOME relative" "$work" "$work/home3/.local/share/brellion" \
    env HOME="$work/home3" XDG_DATA_HOME=relative "$prefix/lib/brellion/brellion-launch"

# As the package installs it, the listener may be run by its group alone: a user outside the group
# is told once how to join it, a member gets as far as the listener's own want of the capability.
command -v setpriv >/dev/null || { echo "SKIP: the group's cases need setpriv (util-linux)"; exit 77; }
chmod 755 "$work"
chmod -R a+rX "$XDG_CONFIG_HOME"
listener=$prefix/lib/brellion/brellion-listen
chgrp root "$listener"
chmod 0750 "$listener"
for case in "nonmember:--clear-groups:Only members of the group root may run $listener; join it with: sudo adduser \"\$USER\" root, then log in again" \
    "member:--groups=0:the program needs cap_net_raw"; do
    name=${case%%:*} rest=${case#*:}
    groups=${rest%%:*} told=${rest#*:}
    folder=$work/$name
    mkdir -m 777 "$folder"
    (cd "$folder" && exec setpriv --reuid=nobody --regid=nogroup "$groups" env HOME="$folder" XDG_RUNTIME_DIR="$folder" \
        "$prefix/bin/brellion" --headless) >"$work/$name.log" 2>&1 &
    app=$!
    for _ in $(seq 100); do grep -q 'the listener said' "$work/$name.log" && break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    [ "$(grep -c 'the listener said' "$work/$name.log")" -eq 1 ] || { cat "$work/$name.log"; fail "$name: not told once"; }
    grep -qF "$told" "$work/$name.log" || { cat "$work/$name.log"; fail "$name: not told \"$told\""; }
    echo "ok: a $name of the listener's group is told: $(grep 'the listener said' "$work/$name.log")"
done
