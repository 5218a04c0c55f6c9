#pragma once

#include <string>
#include <vector>

#include "devicenames.h"
#include "export.h"
#include "maclist.h"
#include "presence.h"

namespace brellion {

// A device as `brellion --devices` lists it.
struct TDeviceListingRow {
    std::string MAC;
    std::string Name;
    std::string Maker;
    EPresenceState State = EPresenceState::Unknown;
    TUnixTime LastSeen = 0;
    std::string IPv4;
    double FirstSeen = 0;

    bool operator==(const TDeviceListingRow&) const = default;
};

// Every device of the history, in its order. While a program keeps the folder its states are the
// ones it last decided (its stored times lag by up to a flush); else they are decided at now from
// the stored times.
std::vector<TDeviceListingRow> ListDevices(const TMACList& history, const TDeviceNames& names,
                                           const TPresence& presence, const TMakerLookup& maker, TUnixTime now,
                                           bool statesKept = false);

// The export's last sightings from presence.
TLastSeenLookup LastSeenLookup(const TPresence& presence);

// "here", "quiet", "gone" or "unknown".
const char* StateName(EPresenceState state);

// Aligned columns under a heading line, for people.
std::string DevicesText(const std::vector<TDeviceListingRow>& rows);
// A JSON array of objects with mac, name, maker, state, last_seen (ISO 8601 UTC or null), ipv4 and
// first_seen (the local time the history holds, or null), for scripts.
std::string DevicesJSON(const std::vector<TDeviceListingRow>& rows);

}  // namespace brellion
