#pragma once

#include <cstddef>
#include <vector>

#include "shorttext.h"

namespace brellion {

// An address the history had never seen, with the IP it came with.
struct TNewAddress {
    MACText MAC;
    IPText IP;

    bool operator==(const TNewAddress&) const = default;
};

// A known address listed with an IP other than its last one.
struct TIPChange {
    MACText MAC;
    IPText OldIP;
    IPText NewIP;

    bool operator==(const TIPChange&) const = default;
};

// An IP that one listing gave to two or more addresses, which are named in the order listed.
struct TIPClaim {
    IPText IP;
    std::vector<MACText> MACs;

    bool operator==(const TIPClaim&) const = default;
};

// The address one listing gave a watched IP (a gateway's, say) to.
struct TIPHolder {
    IPText IP;
    MACText MAC;

    bool operator==(const TIPHolder&) const = default;
};

// What one check changed, in the order the listing gave it.
struct TCheckReport {
    std::vector<TNewAddress> NewAddresses;
    std::vector<TIPChange> IPChanges;
    std::vector<TIPClaim> SharedIPs;
    // For each watched IP the listing held, the first address it gave it to.
    std::vector<TIPHolder> WatchedHolders;
    // Entry lines passed over because their IP is not dotted decimal or their hardware address is
    // not six pairs of hexadecimal digits.
    std::size_t SkippedRows = 0;
    // The history was sorted anew, so every list over it must be refilled.
    bool Sorted = false;

    // The history gained an entry.
    bool Added() const { return !NewAddresses.empty() || !IPChanges.empty(); }
};

}  // namespace brellion
