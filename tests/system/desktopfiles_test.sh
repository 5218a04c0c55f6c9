#!/bin/sh
# Installs the build under a temporary prefix and checks its menu entry, icon and AppStream data
# with the desktop's own validators; skipped (77) when one of them is not installed.
set -eu
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
id=example.brellion.Brellion
entry=$prefix/share/applications/$id.desktop
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream data does not name the menu entry"

missing=
if command -v desktop-file-validate >/dev/null; then
    # It reports hints and warnings on standard output with a zero status: any output fails.
    report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
    echo "ok: desktop-file-validate"
else
    missing="$missing desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    # The tree check also finds the menu entry that the AppStream data names.
    appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
    echo "ok: appstreamcli validate-tree"
else
    missing="$missing appstreamcli"
fi
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing (packages desktop-file-utils, appstream)"
    exit 77
fi
