#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "admission.h"
#include "arpframe.h"
#include "ndpframe.h"
#include "pairstore.h"

namespace brellion::listen {

// The pairs (IP, hardware address) seen lately, each with its interface and when last seen; a
// hardware address holds at most PerMAC IPs, the one heard longest ago giving way to a new one, so
// with one an address that changed its IP is not listed under both. Memory is bounded by the
// admission's cap, whatever the frame stream.
template <class TRecord, std::size_t PerMAC>
class TPairTable final {
public:
    using TAddress = decltype(TRecord::IP);

    static constexpr auto Lifetime = std::chrono::minutes(10);
    // The least time between two lines told of one pair, so that a chatty device costs the program
    // one line a minute while one heard again after a silence is told at once.
    static constexpr std::chrono::seconds SeenInterval{60};

    explicit TPairTable(TAdmission admission = {}, std::chrono::seconds seenInterval = SeenInterval)
        : TPairTable(std::make_shared<TAdmissionGate>(admission), seenInterval)
    {
    }
    // A table whose new senders pass the gate that others share, so that one bucket rations them all.
    TPairTable(std::shared_ptr<TAdmissionGate> gate, std::chrono::seconds seenInterval)
        : gate_(std::move(gate)),
          seenInterval_(seenInterval)
    {
    }

    enum class EChange {
        Refreshed,  // a known pair on its known interface: nothing to write
        Moved,      // a known pair on another interface
        Added,      // a pair not in the table; an older IP of its address may give way
        Ignored,    // a new sender beyond the cap or the bucket: dropped and counted
    };

    struct TMerge {
        EChange Change = EChange::Ignored;
        // A known pair whose last line (new or seen) is more than the seen interval old: one is due
        // now, and is counted as told.
        bool Seen = false;
    };

    TMerge Merge(const TRecord& sighting, TClock::time_point now);
    // Whether a sender may be told of without taking a pair: one the table holds, or a new one the
    // admission takes (a refusal is counted).
    bool Admit(const THardwareAddress& mac, TClock::time_point now);
    // The new senders dropped so far, by every table of its gate.
    std::uint64_t Ignored() const { return gate_->Ignored(); }
    // Drops the pairs not seen for Lifetime; true when it dropped any.
    bool Expire(TClock::time_point now);

    std::size_t Count() const { return pairs_.Count(); }
    // Every pair, ordered by interface index, then IP, then hardware address.
    std::vector<TRecord> Sorted() const;

private:
    struct TEntry {
        TClock::time_point LastSeen;
        TClock::time_point LastTold;
        TAddress IP{};
        int InterfaceIndex = 0;
        THardwareAddress MAC{};
    };
    // Where the pair is, or None, and how many IPs its hardware address holds.
    struct TFound {
        std::size_t Position = TPairStore<TEntry>::None;
        std::size_t Held = 0;
    };

    TFound Find(const TAddress& ip, const THardwareAddress& mac) const;
    TMerge Refresh(TEntry& entry, int interfaceIndex, TClock::time_point now);
    void DropOldest(const THardwareAddress& mac);
    void Remove(std::size_t position);

    // The listing's order, kept as the table changes so that a write sorts nothing.
    using TRow = std::tuple<int, TAddress, THardwareAddress>;
    static TRow Row(const TEntry& entry) { return {entry.InterfaceIndex, entry.IP, entry.MAC}; }

    std::shared_ptr<TAdmissionGate> gate_;
    std::chrono::seconds seenInterval_;
    TPairStore<TEntry> pairs_;
    std::set<TRow> ordered_;
    // No pair expires before this: the earliest expiry the last look over the table found, or that
    // of a pair added since, as a refreshed pair only expires later. A sweep looks over a large table
    // only when a pair may be due.
    TClock::time_point nextExpiry_ = TClock::time_point::max();
};

// ARP: a hardware address is listed with the IP it was last seen with.
using TSightings = TPairTable<TSighting, 1>;
// IPv6: a device holds a link-local, a global and temporary addresses at once.
using TNeighbourSightings = TPairTable<TNeighbourSighting, 64>;

extern template class TPairTable<TSighting, 1>;
extern template class TPairTable<TNeighbourSighting, 64>;

}  // namespace brellion::listen
