#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "deviceindex.h"
#include "devicestore.h"
#include "storerecords.h"

namespace brellion {

// A device seen within this long is here, unless its away time is shorter.
inline constexpr TUnixTime HereSeconds = 5 * 60;
// Last-seen times reach the store with a state change, else at most this often, and at exit.
inline constexpr TUnixTime PresenceFlushSeconds = 5 * 60;
inline constexpr int DefaultAwayMinutes = 60;

// A (device, IPv4) pair in numbers.
struct TAddressPair {
    std::uint64_t MAC = 0;
    std::uint32_t IP = 0;
};

// A device whose owner wants to hear when it leaves or comes back, and what it did.
struct TPresenceNews {
    std::uint64_t MAC = 0;
    bool Left = false;  // else it is back
    TUnixTime LastSeen = 0;

    bool operator==(const TPresenceNews&) const = default;
};

// Whether each device is here, quiet or gone, from when it was last seen at each of its IPv4s;
// what changed goes to the store in batches, state changes at once with the times they were
// decided from, and other last-seen times at most every flush interval.
class TPresence final {
public:
    // Takes what the store holds.
    void Load(const std::vector<TStoredDevice>& devices, const std::vector<TStoredSighting>& sightings,
              const std::vector<TPresenceInterval>& latestIntervals);
    // The same in parts, as the store hands them over in batches: begun with room for that many
    // devices, then the devices, then their sightings (a device's in one part), then each device's
    // newest interval, and ended.
    void BeginLoad(std::size_t devices);
    void LoadDevices(std::span<const TStoredDevice> devices);
    void LoadSightings(std::span<const TStoredSighting> sightings);
    void LoadIntervals(std::span<const TPresenceInterval> latestIntervals);
    void EndLoad();
    void SetDefaultAway(int minutes) { defaultAway_ = minutes; }
    int DefaultAway() const { return defaultAway_; }

    // The pair was seen at that time; an older time than the one known changes nothing.
    void See(std::uint64_t mac, std::uint32_t ip, TUnixTime when, ESightingSource source);
    // The device was seen at that time at an address of the other family (IPv6), whose own times
    // are kept with its addresses; an older time than the one known changes nothing.
    void SeeDevice(std::uint64_t mac, TUnixTime when);
    // A listing named the pairs at that time: each is seen then, unless the listener heard it at or
    // after heardSince, whose own time stands.
    void SeeListed(std::span<const TAddressPair> pairs, TUnixTime when, TUnixTime heardSince);
    // Settles every device's state at now, writing the changes, their events and the changed
    // devices' new times to the batch; returns the news of those whose owners asked for it. Leaving
    // is not news at the first settle after a start, since the store knew the times it is decided from.
    std::vector<TPresenceNews> Settle(TUnixTime now, TStoreBatch& batch);
    // The last-seen times and open intervals changed since the last flush, when one is due or
    // forced, with the store's log to be folded after them; false when there was nothing to add.
    bool Flush(TUnixTime now, TStoreBatch& batch, bool force = false);

    EPresenceState State(std::uint64_t mac) const;
    // Every device it knows, with its state, in no particular order.
    std::vector<std::pair<std::uint64_t, EPresenceState>> States() const;
    // Zero when never seen.
    TUnixTime LastSeen(std::uint64_t mac) const;
    TUnixTime LastSeen(std::uint64_t mac, std::uint32_t ip) const;
    // When the listener last heard the pair, or zero when it never did.
    TUnixTime HeardByListener(std::uint64_t mac, std::uint32_t ip) const;
    std::optional<int> AwayMinutes(std::uint64_t mac) const;
    bool TellPresence(std::uint64_t mac) const;
    void SetWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    // The devices here now.
    std::size_t HereCount() const { return hereCount_; }
    // The state a device seen at lastSeen has at now with that away time (0 for never).
    static EPresenceState StateAt(TUnixTime lastSeen, TUnixTime now, int awayMinutes);

private:
    // A listing at least this long whose devices are out of its order puts them in order.
    static constexpr std::size_t ReorderedListing = 1024;

    // Kept small: there is one for every (device, IP) ever seen.
    struct TIPSeen {
        std::uint32_t IP = 0;
        std::uint32_t LastSeen = 0;
        // The listener's last time, kept when another source saw the pair later.
        std::uint32_t Heard = 0;
        ESightingSource Source = ESightingSource::Listing;
        bool Unflushed = false;
    };
    struct TDevice {
        std::uint64_t MAC = 0;
        TUnixTime LastSeen = 0;
        TUnixTime IntervalStart = 0;  // of the open interval, else 0
        std::int32_t Away = -1;       // -1 for the default
        EPresenceState State = EPresenceState::Unknown;
        bool Tell = false;
        bool Unflushed = false;
        std::vector<TIPSeen> IPs;
    };

    TDevice& DeviceOf(std::uint64_t mac);
    const TDevice* Find(std::uint64_t mac) const;
    void SeeAt(TDevice& device, std::uint32_t ip, TUnixTime when, ESightingSource source);
    // Puts the listed devices first, in the listing's order.
    void Reorder(std::span<const TAddressPair> pairs);
    void MarkUnflushed(TDevice& device);
    // Moves the device's times not yet written to the batch.
    static void TakeSightings(TDevice& device, TStoreBatch& batch);

    std::vector<TDevice> devices_;
    TDeviceIndex index_;
    std::vector<std::uint32_t> unflushed_;
    int defaultAway_ = DefaultAwayMinutes;
    TUnixTime lastFlush_ = 0;
    std::size_t hereCount_ = 0;
    bool settled_ = false;
};

}  // namespace brellion
