#include "devicestore.h"
#include "ipv6.h"
#include "storeparts.h"

namespace brellion {

using storeparts::Bits;
using storeparts::TDurable;

void TDeviceStore::SaveLinks(const TDeviceLinks& links)
{
    CheckWritable();
    TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    db_->Execute("DELETE FROM links");
    sqlite::TStatement insert(*db_, "INSERT INTO links (mac, same_as) VALUES (?, ?)");
    for (const auto& [mac, device] : links.All())
        insert.Run(Bits(mac), Bits(device));
    transaction.Commit();
}

void TDeviceStore::SaveNames(std::span<const std::pair<std::uint64_t, TDeviceName>> names)
{
    CheckWritable();
    TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    sqlite::TStatement upsert(*db_,
                              "INSERT INTO devices (mac, name, note, known) VALUES (?, ?, ?, ?) ON CONFLICT (mac) "
                              "DO UPDATE SET name = excluded.name, note = excluded.note, known = excluded.known");
    for (const auto& [mac, device] : names)
        upsert.Run(Bits(mac), device.Name, device.Note, std::int64_t{device.Known});
    transaction.Commit();
}

void TDeviceStore::SavePresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence)
{
    CheckWritable();
    TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    sqlite::TStatement upsert(*db_,
                              "INSERT INTO devices (mac, away_minutes, tell_presence) VALUES (?, ?, ?) "
                              "ON CONFLICT (mac) DO UPDATE SET away_minutes = excluded.away_minutes, "
                              "tell_presence = excluded.tell_presence");
    upsert.Run(Bits(mac), awayMinutes ? std::optional<std::int64_t>(*awayMinutes) : std::nullopt,
               std::int64_t{tellPresence});
    transaction.Commit();
}

void TDeviceStore::SaveChosenKind(std::uint64_t mac, EKind kind)
{
    CheckWritable();
    TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    sqlite::TStatement upsert(
        *db_, "INSERT INTO devices (mac, kind) VALUES (?, ?) ON CONFLICT (mac) DO UPDATE SET kind = excluded.kind");
    upsert.Run(Bits(mac), static_cast<std::int64_t>(kind));
    transaction.Commit();
}

void TDeviceStore::Write(const TStoreBatch& batch)
{
    CheckWritable();
    if (batch.Empty())
        return;
    sqlite::TTransaction transaction(*db_);
    if (!batch.Sightings.empty()) {
        sqlite::TStatement upsert(*db_,
                                  "INSERT INTO sightings (mac, ip, last_seen, source) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (mac, ip) DO UPDATE SET last_seen = excluded.last_seen, "
                                  "source = excluded.source");
        for (const TStoredSighting& sighting : batch.Sightings)
            upsert.Run(Bits(sighting.MAC), std::int64_t{sighting.IP}, sighting.LastSeen,
                       static_cast<std::int64_t>(sighting.Source));
    }
    if (!batch.States.empty()) {
        sqlite::TStatement upsert(
            *db_,
            "INSERT INTO devices (mac, state) VALUES (?, ?) ON CONFLICT (mac) DO UPDATE SET state = excluded.state");
        for (const auto& [mac, state] : batch.States)
            upsert.Run(Bits(mac), static_cast<std::int64_t>(state));
    }
    if (!batch.Intervals.empty()) {
        sqlite::TStatement upsert(*db_,
                                  "INSERT INTO presence (mac, start_time, end_time) VALUES (?, ?, ?) "
                                  "ON CONFLICT (mac, start_time) DO UPDATE SET end_time = excluded.end_time");
        for (const TPresenceInterval& interval : batch.Intervals)
            upsert.Run(Bits(interval.MAC), interval.Start, interval.End);
    }
    if (!batch.Events.empty()) {
        sqlite::TStatement insert(*db_, "INSERT INTO events (time, kind, mac, ip, detail) VALUES (?, ?, ?, ?, ?)");
        for (const TStoreEvent& event : batch.Events)
            insert.Run(event.Time, static_cast<std::int64_t>(event.Kind), Bits(event.MAC), event.IP, event.Detail);
    }
    if (!batch.DroppedAddresses6.empty()) {
        sqlite::TStatement drop(*db_, "DELETE FROM addresses6 WHERE mac = ? AND ip = ?");
        for (const auto& [mac, ip] : batch.DroppedAddresses6)
            drop.Run(Bits(mac), FormatIPv6(ip));
    }
    if (!batch.Addresses6.empty()) {
        sqlite::TStatement upsert(
            *db_,
            "INSERT INTO addresses6 (mac, ip, first_seen, last_seen, scope, identifier, router) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (mac, ip) DO UPDATE SET "
            "first_seen = MIN(first_seen, excluded.first_seen), last_seen = MAX(last_seen, excluded.last_seen), "
            "router = MAX(router, excluded.router)");
        for (const TStoredAddress6& address : batch.Addresses6)
            upsert.Run(Bits(address.MAC), FormatIPv6(address.IP), address.FirstSeen, address.LastSeen,
                       static_cast<std::int64_t>(address.Scope), static_cast<std::int64_t>(address.Identifier),
                       std::int64_t{address.Router});
    }
    if (!batch.AutoNames.empty()) {
        sqlite::TStatement upsert(*db_,
                                  "INSERT INTO auto_names (mac, source, name, heard_at) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (mac, source) DO UPDATE SET name = excluded.name, "
                                  "heard_at = MAX(heard_at, excluded.heard_at)");
        for (const THeardName& name : batch.AutoNames)
            upsert.Run(Bits(name.MAC), static_cast<std::int64_t>(name.Source), name.Name, name.HeardAt);
    }
    if (!batch.Recognitions.empty()) {
        // Only a change is written, so that the outbox's trigger fires for changes alone.
        sqlite::TStatement upsert(
            *db_,
            "INSERT INTO devices (mac, recognised_kind, system, model, kind_confidence) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (mac) DO UPDATE SET recognised_kind = excluded.recognised_kind, system = excluded.system, "
            "model = excluded.model, kind_confidence = excluded.kind_confidence "
            "WHERE recognised_kind IS NOT excluded.recognised_kind OR system IS NOT excluded.system OR "
            "model IS NOT excluded.model OR kind_confidence IS NOT excluded.kind_confidence");
        sqlite::TStatement clear(*db_,
                                 "UPDATE devices SET recognised_kind = 'unknown', system = '', model = '', "
                                 "kind_confidence = 0 WHERE mac = ? AND (recognised_kind <> 'unknown' OR system <> '' "
                                 "OR model <> '' OR kind_confidence <> 0)");
        for (const TStoredRecognition& recognition : batch.Recognitions)
            if (recognition.Kind == EKind::Unknown && recognition.System.empty() && recognition.Model.empty())
                clear.Run(Bits(recognition.MAC));
            else
                upsert.Run(Bits(recognition.MAC), std::string(KindName(recognition.Kind)), recognition.System,
                           recognition.Model, std::int64_t{recognition.Confidence});
    }
    if (!batch.Signals.empty()) {
        sqlite::TStatement others(*db_, "DELETE FROM signals WHERE mac = ? AND signal = ? AND value <> ?");
        sqlite::TStatement upsert(*db_,
                                  "INSERT INTO signals (mac, signal, value, heard) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (mac, signal, value) DO UPDATE SET heard = MAX(heard, excluded.heard)");
        for (const THeardSignal& heard : batch.Signals) {
            const std::string_view name = SignalName(heard.Signal.Kind);
            if (!listen::MultiValued(heard.Signal.Kind))
                others.Run(Bits(heard.MAC), name, heard.Signal.Value);
            upsert.Run(Bits(heard.MAC), name, heard.Signal.Value, heard.HeardAt);
        }
    }
    transaction.Commit();
}

}  // namespace brellion
