#!/bin/sh
# A user with a private group and umask 002, as on most desktops, clones the sources, builds the
# program and runs it: its folders and files come out group-writable, yet the shipped capture
# script must run and the first check must save.
set -eu
source=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: making a user needs root"; exit 77; }
for tool in git cmake useradd runuser; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
head=$(git -C "$source" rev-parse HEAD 2>/dev/null) || { echo "SKIP: $source is no git checkout"; exit 77; }

user=brlumask$$
work=$(mktemp -d)
mirror=$(mktemp -d)
cleanup() {
    userdel "$user" 2>/dev/null || true
    groupdel "$user" 2>/dev/null || true
    rm -rf "$work" "$mirror"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; exit 1; }

useradd --no-create-home --home-dir "$work" --shell /bin/sh --user-group "$user" || fail "useradd"
chown "$user:$user" "$work"

as_user() {
    # From the user's own folder: the test's working folder may be closed to the user.
    (cd "$work" && runuser -u "$user" -- env -i HOME="$work" PATH=/usr/local/bin:/usr/bin:/bin sh -c "umask 002; $1")
}

# The checkout may lie where the user cannot reach, so it is handed over through a copy anyone may read.
git init --quiet --bare "$mirror/sources.git" && git -C "$source" push --quiet "$mirror/sources.git" "$head:refs/heads/under-test" ||
    fail "copying the sources for the user"
chmod -R a+rX "$mirror"
# The copy belongs to another user, whom git would not trust without being told to.
as_user "git config --global safe.directory '*' && git clone --quiet --branch under-test '$mirror/sources.git' '$work/src'" \
    >"$work/clone.log" 2>&1 ||
    { cat "$work/clone.log"; fail "cloning the sources"; }
[ "$(stat -c %a "$work/src")" = 775 ] || fail "the clone is not group-writable; umask 002 was not in force"
as_user "cmake -S '$work/src' -B '$work/src/build' -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
         cmake --build '$work/src/build' -j2 --target brellion brellion-listen" >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log"; fail "building"; }

script=$work/src/build/capture/arp-default
[ "$(stat -c %a "$script")" = 755 ] || fail "$script is of mode $(stat -c %a "$script"), not 755"

mkdir "$work/run"
chown "$user:$user" "$work/run"
# Outside a namespace of its own the program must not ask the machine's resolver about the devices it lists.
as_user "mkdir -p '$work/.config/Brellion' && printf '[names]\\nlookUpDNS=false\\n' >'$work/.config/Brellion/Brellion.conf'" ||
    fail "writing the user's settings"
as_user "cd '$work/run' && QT_QPA_PLATFORM=offscreen timeout -s TERM 20 '$work/src/build/brellion'" \
    >"$work/run.log" 2>&1 || true
[ -f "$work/run/ArpCache.txt" ] || { cat "$work/run.log"; fail "the capture script did not run: no ArpCache.txt"; }
[ -f "$work/run/data.qtx" ] || { cat "$work/run.log"; fail "the first check saved no data.qtx"; }
echo "1 passed, 0 failed"
