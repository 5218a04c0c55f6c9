#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devicekind.h"
#include "devicename.h"
#include "ipv6kind.h"

namespace brellion {

// Seconds since the epoch, UTC: every time in the device store.
using TUnixTime = std::int64_t;

// Where a device was last seen at an IP.
enum class ESightingSource : std::uint8_t {
    Kernel = 1,    // the kernel's neighbour table confirmed it
    Listener = 2,  // the passive listener heard it
    Listing = 3,   // a listing from elsewhere (a router, a user's script) named it at the check's time
};

enum class EPresenceState : std::uint8_t {
    Unknown = 0,  // nothing seen since the store began
    Here = 1,
    Quiet = 2,
    Gone = 3,
};

// A device's row: what the user said about it and what presence last decided.
struct TStoredDevice {
    std::uint64_t MAC = 0;
    TDeviceName Name;
    // How long it may stay unseen before it counts as gone; none for the program's default, 0 for never.
    std::optional<int> AwayMinutes;
    bool TellPresence = false;
    EPresenceState State = EPresenceState::Unknown;
    // The kind the user chose; Unknown to have it recognised.
    EKind ChosenKind = EKind::Unknown;

    bool operator==(const TStoredDevice&) const = default;
};

// What a device was last recognised as, its chosen kind aside: kept for the central store, whose
// sender reads it with the device's row.
struct TStoredRecognition {
    std::uint64_t MAC = 0;
    EKind Kind = EKind::Unknown;
    std::string System;
    std::string Model;
    int Confidence = 0;

    bool operator==(const TStoredRecognition&) const = default;
};

// When a device was last seen at an IPv4 (a.b.c.d as a << 24 | b << 16 | c << 8 | d), and how.
struct TStoredSighting {
    std::uint64_t MAC = 0;
    std::uint32_t IP = 0;
    TUnixTime LastSeen = 0;
    ESightingSource Source = ESightingSource::Listing;

    bool operator==(const TStoredSighting&) const = default;
};

// A device's IPv6 address: when it was first and last seen there, the address's kind as decided
// when it was first seen, and whether a router advertisement came from it.
struct TStoredAddress6 {
    std::uint64_t MAC = 0;
    TIPv6 IP{};
    TUnixTime FirstSeen = 0;
    TUnixTime LastSeen = 0;
    EIPv6Scope Scope = EIPv6Scope::Global;
    EInterfaceID Identifier = EInterfaceID::Other;
    bool Router = false;

    bool operator==(const TStoredAddress6&) const = default;
};

// A stretch in which a device was not gone: from its first sighting to its last.
struct TPresenceInterval {
    std::uint64_t MAC = 0;
    TUnixTime Start = 0;
    TUnixTime End = 0;

    bool operator==(const TPresenceInterval&) const = default;
};

enum class EEventKind : std::uint8_t {
    NewDevice = 1,
    IPChange = 2,
    Gone = 3,
    Back = 4,
    GatewayChanged = 5,
    Conflict = 6,
    Flood = 7,
    NewRouter = 8,    // an IPv6 router announced itself on a segment that knew another
    KindChanged = 9,  // what the device tells of itself now makes it another class of kind: "printer -> computer"
};

// "new_device", "ip_change", ... as events are named to other programs.
std::string_view EventKindText(EEventKind kind);

// A line of the event journal; IP and Detail are free text (an IP, "old -> new", a count).
struct TStoreEvent {
    TUnixTime Time = 0;
    EEventKind Kind = EEventKind::NewDevice;
    std::uint64_t MAC = 0;
    std::string IP;
    std::string Detail;

    bool operator==(const TStoreEvent&) const = default;
};

// An event with its number in the journal, which grows in the order written.
struct TJournalEvent {
    std::int64_t Id = 0;
    TStoreEvent Event;

    bool operator==(const TJournalEvent&) const = default;
};

}  // namespace brellion
