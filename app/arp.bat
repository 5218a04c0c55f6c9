#!/bin/sh
# Writes the kernel's neighbour table to ArpCache.txt in the working directory, laid out as the
# classic "arp -a" listing: a heading per interface, a column heading, then one row per entry
# with the IP in columns 3-17 and the hardware address in columns 25-41.
# An optional first argument names another table in the /proc/net/arp format to read instead.
set -eu

table=${1:-/proc/net/arp}
listing=ArpCache.txt
partial=$(mktemp "$listing.XXXXXX")
trap 'rm -f "$partial"' EXIT

# The interfaces' own addresses come first on standard input, the table after them.
{ ip -4 -o addr show 2>/dev/null || true; } | awk '
function hex(text,    value, i, digit) {
    value = 0
    text = tolower(text)
    sub(/^0x/, "", text)
    for (i = 1; i <= length(text); i++) {
        digit = index("0123456789abcdef", substr(text, i, 1)) - 1
        if (digit < 0) return value
        value = value * 16 + digit
    }
    return value
}
FILENAME != table {
    if (!($2 in address)) { address[$2] = $4; sub("/.*", "", address[$2]) }
    next
}
FNR == 1 { next }
NF < 6 { next }
{
    flags = hex($3)
    mac = tolower($4)
    # flags 0 is an incomplete entry; an all-zero address is none
    if (flags == 0 || mac ~ /^(00:)+00$/) next
    gsub(":", "-", mac)
    type = int(flags / 4) % 2 == 1 ? "static" : "dynamic"
    device = $6
    if (!(device in count)) order[++devices] = device
    row[device, ++count[device]] = sprintf("  %-22s%-21s %s", $1, mac, type)
}
END {
    for (d = 1; d <= devices; d++) {
        device = order[d]
        print "\nInterface: " (device in address ? address[device] : "0.0.0.0") " --- " device
        print "  Internet Address      Physical Address      Type"
        for (r = 1; r <= count[device]; r++) print row[device, r]
    }
}
' table="$table" - "$table" >"$partial"
mv "$partial" "$listing"
trap - EXIT
