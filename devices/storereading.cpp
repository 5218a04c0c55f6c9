#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

#include "devicestore.h"
#include "ipv6.h"
#include "ipv6kind.h"
#include "storeparts.h"

namespace brellion {

using storeparts::Bits;

std::vector<TStoredDevice> TDeviceStore::Devices() const
{
    std::vector<TStoredDevice> devices;
    ReadDevices(std::numeric_limits<std::size_t>::max(), [&devices](std::span<TStoredDevice> all) {
        devices.assign(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    });
    return devices;
}

void TDeviceStore::ReadDevices(std::size_t batch, const std::function<void(std::span<TStoredDevice>)>& take) const
{
    if (!Readable())
        return;
    // A store of an older program, read as it is, has no kinds chosen yet.
    const std::string kind = version_ >= 7 ? "kind" : "0";
    sqlite::TStatement select(*db_, "SELECT mac, name, note, known, away_minutes, tell_presence, state, " + kind +
                                        " FROM devices ORDER BY mac");
    std::vector<TStoredDevice> part;
    while (select.Step()) {
        if (!part.empty() && part.size() >= batch) {
            take(part);
            part.clear();
        }
        TStoredDevice& device = part.emplace_back();
        device.MAC = static_cast<std::uint64_t>(select.Integer(0));
        device.Name = {select.Text(1), select.Text(2), select.Integer(3) != 0};
        if (const auto minutes = select.OptionalInteger(4))
            device.AwayMinutes = static_cast<int>(*minutes);
        device.TellPresence = select.Integer(5) != 0;
        device.State = static_cast<EPresenceState>(select.Integer(6));
        if (const auto chosen = select.Integer(7); chosen > 0 && chosen < KindCount)
            device.ChosenKind = static_cast<EKind>(chosen);
    }
    if (!part.empty())
        take(part);
}

std::vector<TStoredSighting> TDeviceStore::Sightings() const
{
    std::vector<TStoredSighting> sightings;
    ReadSightings(std::numeric_limits<std::size_t>::max(),
                  [&sightings](std::span<const TStoredSighting> all) { sightings.assign(all.begin(), all.end()); });
    return sightings;
}

void TDeviceStore::ReadSightings(std::size_t batch,
                                 const std::function<void(std::span<const TStoredSighting>)>& take) const
{
    if (!Readable())
        return;
    sqlite::TStatement select(*db_, "SELECT mac, ip, last_seen, source FROM sightings ORDER BY mac, ip");
    std::vector<TStoredSighting> part;
    while (select.Step()) {
        const TStoredSighting sighting{static_cast<std::uint64_t>(select.Integer(0)),
                                       static_cast<std::uint32_t>(select.Integer(1)), select.Integer(2),
                                       static_cast<ESightingSource>(select.Integer(3))};
        if (!part.empty() && part.size() >= batch && sighting.MAC != part.back().MAC) {
            take(part);
            part.clear();
        }
        part.push_back(sighting);
    }
    if (!part.empty())
        take(part);
}

std::size_t TDeviceStore::DeviceCount() const
{
    if (!Readable())
        return 0;
    sqlite::TStatement select(*db_, "SELECT COUNT(*) FROM devices");
    return select.Step() ? static_cast<std::size_t>(select.Integer(0)) : 0;
}

std::vector<TPresenceInterval> TDeviceStore::Intervals(std::uint64_t mac, TUnixTime since) const
{
    std::vector<TPresenceInterval> intervals;
    if (!Readable())
        return intervals;
    sqlite::TStatement select(
        *db_, "SELECT start_time, end_time FROM presence WHERE mac = ? AND end_time >= ? ORDER BY start_time");
    select.Bind(1, Bits(mac));
    select.Bind(2, since);
    while (select.Step())
        intervals.push_back({mac, select.Integer(0), select.Integer(1)});
    return intervals;
}

std::vector<TPresenceInterval> TDeviceStore::IntervalsSince(TUnixTime since) const
{
    std::vector<TPresenceInterval> intervals;
    if (!Readable())
        return intervals;
    sqlite::TStatement select(
        *db_, "SELECT mac, start_time, end_time FROM presence WHERE end_time >= ? ORDER BY mac, start_time");
    select.Bind(1, since);
    while (select.Step())
        intervals.push_back({static_cast<std::uint64_t>(select.Integer(0)), select.Integer(1), select.Integer(2)});
    return intervals;
}

std::vector<TPresenceInterval> TDeviceStore::LatestIntervals() const
{
    std::vector<TPresenceInterval> intervals;
    ReadLatestIntervals(std::numeric_limits<std::size_t>::max(), [&intervals](std::span<const TPresenceInterval> all) {
        intervals.assign(all.begin(), all.end());
    });
    return intervals;
}

void TDeviceStore::ReadLatestIntervals(std::size_t batch,
                                       const std::function<void(std::span<const TPresenceInterval>)>& take) const
{
    if (!Readable())
        return;
    // SQLite takes the bare column end_time from the row whose start_time is the largest.
    sqlite::TStatement select(*db_, "SELECT mac, MAX(start_time), end_time FROM presence GROUP BY mac ORDER BY mac");
    std::vector<TPresenceInterval> part;
    while (select.Step()) {
        if (!part.empty() && part.size() >= batch) {
            take(part);
            part.clear();
        }
        part.push_back({static_cast<std::uint64_t>(select.Integer(0)), select.Integer(1), select.Integer(2)});
    }
    if (!part.empty())
        take(part);
}

std::vector<TStoreEvent> TDeviceStore::Events() const
{
    std::vector<TStoreEvent> events;
    if (!Readable())
        return events;
    sqlite::TStatement select(*db_, "SELECT time, kind, mac, ip, detail FROM events ORDER BY id");
    while (select.Step())
        events.push_back({select.Integer(0), static_cast<EEventKind>(select.Integer(1)),
                          static_cast<std::uint64_t>(select.Integer(2)), select.Text(3), select.Text(4)});
    return events;
}

std::vector<TStoreEvent> TDeviceStore::LastConflicts() const
{
    std::vector<TStoreEvent> events;
    if (!Readable())
        return events;
    sqlite::TStatement select(*db_,
                              "SELECT time, kind, mac, ip, detail FROM events WHERE id IN "
                              "(SELECT MAX(id) FROM events WHERE kind = ? GROUP BY ip) ORDER BY ip");
    select.Bind(1, static_cast<std::int64_t>(EEventKind::Conflict));
    while (select.Step())
        events.push_back({select.Integer(0), static_cast<EEventKind>(select.Integer(1)),
                          static_cast<std::uint64_t>(select.Integer(2)), select.Text(3), select.Text(4)});
    return events;
}

std::vector<TStoredAddress6> TDeviceStore::Addresses6() const
{
    std::vector<TStoredAddress6> addresses;
    // A store from before IPv6, read as it is, has no such table.
    if (!Readable() || !HasTable("addresses6"))
        return addresses;
    sqlite::TStatement select(
        *db_, "SELECT mac, ip, first_seen, last_seen, scope, identifier, router FROM addresses6 ORDER BY mac");
    while (select.Step()) {
        const std::optional<TIPv6> ip = ParseIPv6(select.Text(1));
        const std::optional<EIPv6Scope> scope = ip ? ScopeOf(*ip) : std::nullopt;
        if (!scope)
            continue;
        TStoredAddress6& address = addresses.emplace_back();
        address.MAC = static_cast<std::uint64_t>(select.Integer(0));
        address.IP = *ip;
        address.FirstSeen = select.Integer(2);
        address.LastSeen = select.Integer(3);
        // The scope follows from the address; a kind this program does not know claims nothing.
        address.Scope = *scope;
        const std::int64_t identifier = select.Integer(5);
        address.Identifier =
            identifier >= 1 && identifier <= 3 ? static_cast<EInterfaceID>(identifier) : EInterfaceID::Other;
        address.Router = select.Integer(6) != 0;
    }
    // The text's order is not the addresses' order.
    std::ranges::stable_sort(addresses, [](const TStoredAddress6& a, const TStoredAddress6& b) {
        return std::tie(a.MAC, a.IP) < std::tie(b.MAC, b.IP);
    });
    return addresses;
}

bool TDeviceStore::HasTable(const char* table) const
{
    sqlite::TStatement select(*db_, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = ?");
    select.Bind(1, std::string_view(table));
    return select.Step() && select.Integer(0) != 0;
}

std::vector<THeardName> TDeviceStore::AutoNames() const
{
    std::vector<THeardName> names;
    // A store from before names were heard, read as it is, has no such table.
    if (!Readable() || !HasTable("auto_names"))
        return names;
    sqlite::TStatement select(*db_, "SELECT mac, source, name, heard_at FROM auto_names ORDER BY mac, source");
    while (select.Step()) {
        const std::int64_t source = select.Integer(1);
        // A source this program does not know claims nothing.
        if (source < 1 || source > static_cast<std::int64_t>(NameSources.size()))
            continue;
        names.push_back({static_cast<std::uint64_t>(select.Integer(0)), static_cast<ENameSource>(source),
                         select.Text(2), select.Integer(3)});
    }
    return names;
}

std::vector<THeardSignal> TDeviceStore::HeardSignals() const
{
    std::vector<THeardSignal> heard;
    if (!Readable() || !HasTable("signals"))
        return heard;
    sqlite::TStatement select(*db_, "SELECT mac, signal, value, heard FROM signals ORDER BY mac, signal, value");
    while (select.Step())
        if (const auto kind = SignalFromName(select.Text(1)))
            heard.push_back(
                {static_cast<std::uint64_t>(select.Integer(0)), {*kind, select.Text(2)}, select.Integer(3)});
    return heard;
}

TDeviceSignals TDeviceStore::Signals(std::uint64_t mac) const
{
    TSignalBook book;
    if (!Readable() || !HasTable("signals"))
        return {};
    sqlite::TStatement select(*db_, "SELECT signal, value FROM signals WHERE mac = ? ORDER BY heard, value");
    select.Bind(1, static_cast<std::int64_t>(mac));
    while (select.Step())
        if (const auto kind = SignalFromName(select.Text(0)))
            book.Hear(mac, {*kind, select.Text(1)});
    return book.Of(mac);
}

TSignalBook TDeviceStore::AllSignals() const
{
    TSignalBook book;
    for (const THeardSignal& heard : HeardSignals())
        book.Hear(heard.MAC, heard.Signal);
    return book;
}

TDeviceLinks TDeviceStore::Links() const
{
    TDeviceLinks links;
    if (!Readable() || !HasTable("links"))
        return links;
    sqlite::TStatement select(*db_, "SELECT mac, same_as FROM links ORDER BY mac");
    while (select.Step())
        links.Link(static_cast<std::uint64_t>(select.Integer(0)), static_cast<std::uint64_t>(select.Integer(1)));
    return links;
}

}  // namespace brellion
