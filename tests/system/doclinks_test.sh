#!/bin/sh
# Every link of the README and of doc/ leads to a file of the tree, and every #anchor to a heading of
# the page it names, so that moving a section between pages cannot leave a dead link behind.
#   doclinks_test.sh SOURCE-FOLDER
set -eu
root=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

# The anchors of a page's headings, as the code hosts make them: lower case, punctuation dropped,
# blanks made dashes.
anchors() {
    sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

cd "$root"
pages=$(ls README.md doc/*.md)
for page in $pages; do
    folder=$(dirname "$page")
    # Links outside code spans and blocks: the blocks hold shell and ini text, never links.
    links=$(awk '/^```/ { code = !code; next } !code' "$page" | sed 's/`[^`]*`//g' |
        grep -o '\]([^)]*)' | sed 's/^](//; s/)$//; s/ .*//') || links=
    for link in $links; do
        case $link in http://* | https://* | mailto:*) continue ;; esac
        file=${link%%#*}
        anchor=
        case $link in *'#'*) anchor=${link#*#} ;; esac
        if [ -z "$file" ]; then
            target=$page
        else
            target=$(realpath -m --relative-to=. "$folder/$file")
        fi
        if [ ! -e "$target" ]; then
            fail "$page links to $link: no $target"
            continue
        fi
        if [ -n "$anchor" ] && ! anchors "$target" | grep -qx -- "$anchor"; then
            fail "$page links to $link: $target has no heading for #$anchor"
        fi
    done
done
[ $status -ne 0 ] || echo "ok: every link of the README and doc/ resolves"
exit $status
