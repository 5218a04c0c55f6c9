#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "autonames.h"
#include "devicename.h"
#include "storerecords.h"

namespace brellion {

class TWatch;

// The days a device's stays are shown for.
inline constexpr int StayDays = 30;
// The most events a device's page lists.
inline constexpr std::size_t MostDeviceEvents = 200;

// What a device's page shows of it and of the addresses linked to it, read when it is shown.
struct TDeviceFacts {
    std::uint64_t MAC = 0;
    // The device's address first, then those linked to it.
    std::vector<std::uint64_t> Addresses;
    TDeviceName Given;
    // The names it gave itself, by source.
    std::vector<THeardName> Heard;
    // Each IPv4 it held, as the history lists it: oldest first, with when it was first seen there
    // (the local clock's days) and by which address.
    struct TIPv4 {
        std::string IP;
        double FirstSeen = 0;
        std::uint64_t MAC = 0;

        bool operator==(const TIPv4&) const = default;
    };
    std::vector<TIPv4> IPv4;
    // Seen last first.
    std::vector<TStoredAddress6> IPv6;
    // The stays that end within StayDays, oldest first.
    std::vector<TPresenceInterval> Stays;
    // Newest first, at most MostDeviceEvents.
    std::vector<TJournalEvent> Events;
};

// The device's facts through the watch and its store, the stays since since.
TDeviceFacts ReadDeviceFacts(const TWatch& watch, std::uint64_t mac, TUnixTime since);

// How many devices were here in each of hours hours from start on, by the store's stays; a device
// linked to another counts with it.
std::vector<int> DevicesHereByHour(const TWatch& watch, TUnixTime start, int hours);

}  // namespace brellion
