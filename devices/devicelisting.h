#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    // When that site last sent its rows to the central store (UTC seconds), 0 for never.
    TUnixTime SiteSynced = 0;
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

// Every device of the history, in its order, then those seen only at IPv6 addresses. While a program keeps the folder
// its states are the ones it last decided (its stored times lag by up to a flush); else they are decided at now from
// the stored times. Without a recognition every kind is unknown.
std::vector<TDeviceListingRow> ListDevices(const TMACList& history, const TDeviceNames& names,
                                           const TAutoNames& autoNames, const TPresence& presence,
                                           const TNeighbours6& neighbours, const TMakerLookup& maker, TUnixTime now,
                                           bool statesKept = false, const TRecognitionLookup& recognition = {});

// When the device was last seen, the newest of its IPv4 and IPv6 sightings, 0 for never: the one
// last-seen every view and output shows.
TUnixTime DeviceLastSeen(const TPresence& presence, const TNeighbours6& neighbours, std::uint64_t mac);

// The export's last sightings from presence.
TLastSeenLookup LastSeenLookup(const TPresence& presence);

// "here", "quiet", "gone" or "unknown".
const char* StateName(EPresenceState state);

// The text listing's words in the reader's language: given each heading and state name in English,
// its translation. None leaves them English.
using TListingWords = std::function<std::string(std::string_view english)>;

// The columns of the text listing, with "…" where a name is cut.
enum class EListingWidth {
    Narrow,  // the address, name, kind, state, last seen, IPv4 and maker, names and kinds cut to fit 100 columns
    Wide     // every column, nothing cut
};

// Aligned columns under a heading line, for people; times are local, with their offset from UTC.
std::string DevicesText(const std::vector<TDeviceListingRow>& rows, EListingWidth width = EListingWidth::Narrow,
                        const TListingWords& words = {});
// A JSON array of objects with mac, name, maker, state, last_seen, ipv4, first_seen, first_seen_local
// (the local time the history holds, without a zone, as earlier releases wrote first_seen), ipv6 (an
// array), auto_name and auto_name_source, for the central store's rows site and site_synced, then kind,
// system, model and kind_confidence (0 to 100), for scripts; every time ISO 8601 UTC with its Z, or null.
std::string DevicesJSON(const std::vector<TDeviceListingRow>& rows);
// One row's object as DevicesJSON writes it, with more members (each begun with a comma) before its end.
void AppendDeviceJSON(std::string& out, const TDeviceListingRow& row, std::string_view more = {});

}  // namespace brellion
