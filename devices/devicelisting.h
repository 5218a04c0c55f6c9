#pragma once

#include <optional>
#include <string>
#include <vector>

#include "autonames.h"
#include "devicenames.h"
#include "export.h"
#include "maclist.h"
#include "neighbours6.h"
#include "presence.h"
#include "recognition.h"

namespace brellion {

// A device as `brellion --devices` lists it.
struct TDeviceListingRow {
    std::string MAC;
    std::string Name;
    std::string Maker;
    EPresenceState State = EPresenceState::Unknown;
    TUnixTime LastSeen = 0;
    std::string IPv4;  // empty for a device seen only at IPv6 addresses
    double FirstSeen = 0;
    // Its IPv6 addresses, seen last first; the text shows the one ShownIPv6 picks.
    std::vector<std::string> IPv6;
    std::string ShownIPv6;
    // The name the device gave itself that shows, and where it was heard ("dhcp"...).
    std::string AutoName;
    std::string AutoNameSource;
    // The site it was seen at, for listings of the central store; the column shows only then.
    std::optional<std::string> Site;
    // What it is, recognised or chosen by the user: a KindName, its system, model and confidence.
    std::string Kind = "unknown";
    std::string System;
    std::string Model;
    int KindConfidence = 0;

    bool operator==(const TDeviceListingRow&) const = default;
};

// The address a device's IPv6 is shown by where there is room for one: the global one seen last,
// else the one seen last; none without addresses. The addresses come seen last first.
std::optional<TStoredAddress6> ShownIPv6(const std::vector<TStoredAddress6>& addresses);

// When the first of the addresses was first seen, or 0 for none.
TUnixTime FirstSeenIPv6(const std::vector<TStoredAddress6>& addresses);

// Whether the history holds the device, its address written with dashes or colons, in lower or
// upper case, as listings write them.
bool HistoryHolds(const TMACList& history, std::uint64_t mac);

// The devices with IPv6 addresses that the history does not hold, in address order.
std::vector<std::uint64_t> DevicesOnlyByIPv6(const TNeighbours6& neighbours, const TMACList& history);

// What a device is, by its 48-bit address.
using TRecognitionLookup = std::function<TRecognition(std::uint64_t mac)>;

// Every device of the history, in its order, then those seen only at IPv6 addresses. While a program keeps the folder
// its states are the ones it last decided (its stored times lag by up to a flush); else they are decided at now from
// the stored times. Without a recognition every kind is unknown.
std::vector<TDeviceListingRow> ListDevices(const TMACList& history, const TDeviceNames& names,
                                           const TAutoNames& autoNames, const TPresence& presence,
                                           const TNeighbours6& neighbours, const TMakerLookup& maker, TUnixTime now,
                                           bool statesKept = false, const TRecognitionLookup& recognition = {});

// The export's last sightings from presence.
TLastSeenLookup LastSeenLookup(const TPresence& presence);

// "here", "quiet", "gone" or "unknown".
const char* StateName(EPresenceState state);

// Aligned columns under a heading line, for people.
std::string DevicesText(const std::vector<TDeviceListingRow>& rows);
// A JSON array of objects with mac, name, maker, state, last_seen (ISO 8601 UTC or null), ipv4,
// first_seen (the local time the history holds, or null), ipv6 (an array), auto_name and auto_name_source,
// then kind, system, model and kind_confidence (0 to 100), for scripts.
std::string DevicesJSON(const std::vector<TDeviceListingRow>& rows);

}  // namespace brellion
