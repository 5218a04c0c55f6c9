#pragma once

#include <algorithm>
#include <stdexcept>

#include "benchsupport.h"
#include "devicestore.h"
#include "ipv4.h"
#include "macaddress.h"

namespace brellion::bench {

// A large network as the device store knows it: every device seen at each of its IPs, here,
// quiet or gone in turn, with one presence interval each.

inline std::uint64_t MACBitsOf(std::size_t index)
{
    return ParseMAC(MACOf(index)).value();
}

inline std::uint32_t IPBitsOf(std::size_t index, std::size_t round)
{
    return ParseIPv4(IPOf(index, round)).value();
}

// Device i was last seen this long before now, which makes it here, quiet or gone by default.
inline TUnixTime SilenceOf(std::size_t index)
{
    constexpr TUnixTime Silences[] = {60, 30 * 60, 3 * 86400};
    return Silences[index % 3];
}

inline EPresenceState StateOf(std::size_t index)
{
    constexpr EPresenceState States[] = {EPresenceState::Here, EPresenceState::Quiet, EPresenceState::Gone};
    return States[index % 3];
}

// The history of the first devices with ipsEach IPs, rounds ipsEach - 1 down to 0; round 0 is
// the current one.
inline void FillLargeHistory(TMACList& history, std::size_t devices, std::size_t ipsEach)
{
    for (std::size_t i = 0; i < devices; ++i) {
        auto& item = history.Add(MACOf(i), {IPText(IPOf(i, ipsEach - 1)), 40000.0 + static_cast<double>(i)});
        for (std::size_t round = ipsEach - 1; round-- > 0;)
            item.IPs.AddIP(IPOf(i, round), 40001.0 + static_cast<double>(i) + static_cast<double>(ipsEach - round));
    }
}

// The store's records of those devices as of now, in the order the store reads them back.
struct TLargeStore {
    TLargeStore(std::size_t devices, std::size_t ipsEach, TUnixTime now)
    {
        Devices.reserve(devices);
        Sightings.reserve(devices * ipsEach);
        Intervals.reserve(devices);
        for (std::size_t i = 0; i < devices; ++i) {
            const std::uint64_t mac = MACBitsOf(i);
            const TUnixTime seen = now - SilenceOf(i);
            Devices.push_back({mac, {}, std::nullopt, false, StateOf(i)});
            for (std::size_t round = 0; round < ipsEach; ++round)
                Sightings.push_back(
                    {mac, IPBitsOf(i, round), seen - static_cast<TUnixTime>(round), ESightingSource::Listing});
            Intervals.push_back({mac, seen - 3600, seen});
        }
        std::ranges::sort(Devices, {}, &TStoredDevice::MAC);
        std::ranges::sort(Sightings, [](const TStoredSighting& a, const TStoredSighting& b) {
            return std::tie(a.MAC, a.IP) < std::tie(b.MAC, b.IP);
        });
        std::ranges::sort(Intervals, {}, &TPresenceInterval::MAC);
    }

    // Into the store through its own writes, a batch at a time as the program flushes them.
    void WriteTo(TDeviceStore& store) const
    {
        constexpr std::size_t Batch = 100'000;
        for (std::size_t first = 0; first < Sightings.size(); first += Batch) {
            TStoreBatch batch;
            const std::size_t end = std::min(first + Batch, Sightings.size());
            batch.Sightings.assign(Sightings.begin() + static_cast<std::ptrdiff_t>(first),
                                   Sightings.begin() + static_cast<std::ptrdiff_t>(end));
            store.Write(batch);
        }
        TStoreBatch batch;
        for (const TStoredDevice& device : Devices)
            batch.States.emplace_back(device.MAC, device.State);
        batch.Intervals = Intervals;
        store.Write(batch);
    }

    std::vector<TStoredDevice> Devices;
    std::vector<TStoredSighting> Sightings;
    std::vector<TPresenceInterval> Intervals;
};

}  // namespace brellion::bench
