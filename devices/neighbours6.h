#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "deviceindex.h"
#include "devicestore.h"
#include "ipv6index.h"
#include "storerecords.h"

namespace brellion {

// Every device's IPv6 addresses, each with its kind decided when it was first seen, at most
// MaxPerDevice a device; what changed goes to the store at each flush.
class TNeighbours6 final {
public:
    static constexpr std::size_t MaxPerDevice = 64;
    // An owner seen this lately still holds the address.
    static constexpr TUnixTime ConflictSeconds = 10 * 60;
    // A device's new address in a prefix where it took another one this shortly before is temporary.
    static constexpr TUnixTime TemporaryWindow = 24 * 3600;

    // Takes what the store holds: the kinds stay as stored, and a device's addresses past the bound
    // are dropped as a new one would drop them.
    void Load(std::vector<TStoredAddress6> stored);

    struct TSeen {
        bool NewAddress = false;
        // The MAC had no IPv6 address before.
        bool NewDevice = false;
        // Another MAC seen at this address within ConflictSeconds before the sighting.
        std::optional<std::uint64_t> ConflictWith;
    };
    // A sighting of the pair at that time, from the kernel or the listener. An address no neighbour
    // holds (ScopeOf none), or a time outside 1 .. 2^32 - 1, is ignored.
    TSeen See(std::uint64_t mac, const TIPv6& ip, TUnixTime when);
    // A duplicate-address probe: the MAC is about to take the address. Records nothing; returns
    // another MAC seen at that address within ConflictSeconds before when.
    std::optional<std::uint64_t> Probe(std::uint64_t mac, const TIPv6& ip, TUnixTime when) const;
    // A router advertisement from the pair, which is a sighting of it too: Router sees the pair
    // itself, so a See of the same pair at the same time before it, for its news, changes nothing
    // more. Marks the address as a router's. True for a new router on a segment where another was
    // known already: a MAC never marked as a router while some other MAC is.
    bool Router(std::uint64_t mac, const TIPv6& ip, TUnixTime when);

    // A device's addresses, newest last-seen first.
    std::vector<TStoredAddress6> Of(std::uint64_t mac) const;
    bool Knows(std::uint64_t mac) const;
    // Every MAC with an IPv6 address, in ascending order.
    std::vector<std::uint64_t> Devices() const;
    // The addresses kept in all.
    std::size_t Count() const { return records_.size() - free_.size(); }

    // Moves what changed since the last call into the batch: the changed addresses to upsert and
    // the dropped ones to delete.
    void Flush(TStoreBatch& batch);

private:
    static constexpr std::uint32_t None = UINT32_MAX;

    // Kept small: there is one for every address of every device.
    struct TRecord {
        TIPv6 IP{};
        std::uint32_t Device = 0;  // position in devices_
        std::uint32_t FirstSeen = 0;
        std::uint32_t LastSeen = 0;
        // Its neighbours among the address's records (one a device), newest last seen first.
        std::uint32_t Newer = None;
        std::uint32_t Older = None;
        EIPv6Scope Scope = EIPv6Scope::Global;
        EInterfaceID Identifier = EInterfaceID::Other;
        bool Router = false;
        bool Unflushed = false;
    };
    struct TDevice {
        std::uint64_t MAC = 0;
        std::vector<std::uint32_t> Records;
        // Some address of it was marked as a router's.
        bool Router = false;
        bool Unflushed = false;
    };

    TDevice* Find(std::uint64_t mac);
    const TDevice* Find(std::uint64_t mac) const;
    std::uint32_t AddDevice(std::uint64_t mac);
    // The device's record of the address, or None.
    std::uint32_t RecordOf(const TDevice& device, const TIPv6& ip) const;
    // Another device's MAC seen at the address at or after since, the newest such; own is the
    // device's record of the address, or None.
    std::optional<std::uint64_t> OtherOwner(std::uint32_t own, const TIPv6& ip, std::uint32_t since) const;
    EInterfaceID IdentifierOf(const TDevice& device, std::uint64_t mac, const TIPv6& ip, std::uint32_t when) const;
    std::uint32_t AddRecord(std::uint32_t device, const TRecord& record);
    // Drops one of the device's addresses: the least valued, seen least recently.
    void DropOne(TDevice& device);
    // Puts the record in its address's list of owners by its last seen.
    void Link(std::uint32_t record);
    void Unlink(std::uint32_t record);
    void MarkUnflushed(TRecord& record);
    TStoredAddress6 Stored(const TRecord& record) const;

    std::vector<TRecord> records_;
    std::vector<std::uint32_t> free_;
    std::vector<TDevice> devices_;
    TDeviceIndex deviceIndex_;
    // Each address to its newest owner's record.
    TIPv6Index ipIndex_;
    std::vector<std::uint32_t> unflushed_;
    std::vector<std::pair<std::uint64_t, TIPv6>> dropped_;
    std::size_t routers_ = 0;
};

}  // namespace brellion
