# Lays out a neighbour table in the /proc/net/arp format as a capture listing. The input holds the
# table's lines and, in any order, lines of "ip -4 -o addr show" that give each interface's address.
# Only Ethernet entries count: other hardware types carry addresses that do not fit the listing.
# With -v seen=FILE, a listing in the same layout adds the rows of the hardware addresses the table
# lacks; one the table lists keeps the table's IP, so that an address is never listed under an old
# and a new IP at once, which would read as a change at every check.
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
function add(device, ip, mac, type) {
    if ((ip, mac) in listed) return
    listed[ip, mac] = 1
    if (!(device in count)) order[++devices] = device
    row[device, ++count[device]] = sprintf("  %-22s%-21s %s", ip, mac, type)
}
BEGIN {
    # 1-3 digits a part, spelt out as mawk has no intervals: a longer IP would overrun its columns.
    part = "[0-9][0-9]?[0-9]?"
    ipv4 = "^" part "[.]" part "[.]" part "[.]" part "$"
    octet = "[0-9a-f][0-9a-f]"
    colons = "^" octet ":" octet ":" octet ":" octet ":" octet ":" octet "$"
    dashes = "^" octet "-" octet "-" octet "-" octet "-" octet "-" octet "$"
}
$1 ~ /^[0-9]+:$/ && $3 == "inet" {
    device = $2
    sub(/@.*/, "", device)
    if (!(device in address)) { address[device] = $4; sub("/.*", "", address[device]) }
    next
}
$1 ~ ipv4 && NF >= 6 {
    flags = hex($3)
    mac = tolower($4)
    # flags 0 is an incomplete entry; an all-zero address is none
    if (hex($2) != 1 || mac !~ colons || flags == 0 || mac == "00:00:00:00:00:00") next
    gsub(":", "-", mac)
    add($6, $1, mac, int(flags / 4) % 2 == 1 ? "static" : "dynamic")
    inTable[mac] = 1
}
END {
    if (seen != "") {
        device = ""
        while ((getline line < seen) > 0) {
            fields = split(line, field, " ")
            if (line ~ /^Interface: / && fields >= 4) {
                device = field[4]
                if (!(device in address)) address[device] = field[2]
            } else if (device != "" && fields >= 3 && field[1] ~ ipv4 && tolower(field[2]) ~ dashes &&
                       !(tolower(field[2]) in inTable)) {
                add(device, field[1], tolower(field[2]), field[3])
            }
        }
        close(seen)
    }
    for (d = 1; d <= devices; d++) {
        device = order[d]
        print "\nInterface: " (device in address ? address[device] : "0.0.0.0") " --- " device
        print "  Internet Address      Physical Address      Type"
        for (r = 1; r <= count[device]; r++) print row[device, r]
    }
}
