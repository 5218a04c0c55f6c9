// The event journal read by number, and where each MQTT broker and alert channel is in it.
#include <algorithm>
#include <functional>

#include "devicestore.h"
#include "storeparts.h"

namespace brellion {

std::vector<TJournalEvent> TDeviceStore::EventsAfter(std::int64_t after, std::size_t limit) const
{
    std::vector<TJournalEvent> events;
    if (!Readable())
        return events;
    sqlite::TStatement select(*db_,
                              "SELECT id, time, kind, mac, ip, detail FROM events WHERE id > ? ORDER BY id LIMIT ?");
    select.Bind(1, after);
    select.Bind(2, static_cast<std::int64_t>(limit));
    while (select.Step())
        events.push_back({select.Integer(0),
                          {select.Integer(1), static_cast<EEventKind>(select.Integer(2)),
                           static_cast<std::uint64_t>(select.Integer(3)), select.Text(4), select.Text(5)}});
    return events;
}

std::vector<TJournalEvent> TDeviceStore::EventsOf(std::span<const std::uint64_t> macs, std::size_t limit) const
{
    std::vector<TJournalEvent> events;
    if (!Readable())
        return events;
    sqlite::TStatement select(
        *db_, "SELECT id, time, kind, mac, ip, detail FROM events WHERE mac = ? ORDER BY id DESC LIMIT ?");
    for (const std::uint64_t mac : macs) {
        select.Bind(1, storeparts::Bits(mac));
        select.Bind(2, static_cast<std::int64_t>(limit));
        while (select.Step())
            events.push_back({select.Integer(0),
                              {select.Integer(1), static_cast<EEventKind>(select.Integer(2)),
                               static_cast<std::uint64_t>(select.Integer(3)), select.Text(4), select.Text(5)}});
    }
    std::ranges::sort(events, std::greater{}, &TJournalEvent::Id);
    if (events.size() > limit)
        events.resize(limit);
    return events;
}

std::int64_t TDeviceStore::CountEventsAfter(std::int64_t after) const
{
    if (!Readable())
        return 0;
    sqlite::TStatement count(*db_, "SELECT COUNT(*) FROM events WHERE id > ?");
    count.Bind(1, after);
    return count.Step() ? count.Integer(0) : 0;
}

std::int64_t TDeviceStore::LastEventId(std::size_t skipped) const
{
    if (!Readable())
        return 0;
    sqlite::TStatement select(*db_, "SELECT id FROM events ORDER BY id DESC LIMIT 1 OFFSET ?");
    select.Bind(1, static_cast<std::int64_t>(skipped));
    return select.Step() ? select.Integer(0) : 0;
}

std::optional<std::int64_t> TDeviceStore::MQTTCursor(std::string_view broker) const
{
    // A store from before the cursors, read as it is, has no such table.
    if (!Readable() || !HasTable("mqtt_cursors"))
        return std::nullopt;
    sqlite::TStatement select(*db_, "SELECT last_event FROM mqtt_cursors WHERE broker = ?");
    select.Bind(1, broker);
    std::optional<std::int64_t> last;
    while (select.Step())
        last = select.Integer(0);
    return last;
}

void TDeviceStore::SaveMQTTCursor(std::string_view broker, std::int64_t lastEvent)
{
    CheckWritable();
    sqlite::TStatement upsert(*db_,
                              "INSERT INTO mqtt_cursors (broker, last_event) VALUES (?, ?) ON CONFLICT (broker) "
                              "DO UPDATE SET last_event = excluded.last_event");
    upsert.Run(broker, lastEvent);
}

std::optional<std::int64_t> TDeviceStore::AlertCursor(std::string_view channel) const
{
    if (!Readable() || !HasTable("alert_cursors"))
        return std::nullopt;
    sqlite::TStatement select(*db_, "SELECT last_event FROM alert_cursors WHERE channel = ?");
    select.Bind(1, channel);
    std::optional<std::int64_t> last;
    while (select.Step())
        last = select.Integer(0);
    return last;
}

void TDeviceStore::SaveAlertCursor(std::string_view channel, std::int64_t lastEvent)
{
    CheckWritable();
    sqlite::TStatement upsert(*db_,
                              "INSERT INTO alert_cursors (channel, last_event) VALUES (?, ?) ON CONFLICT (channel) "
                              "DO UPDATE SET last_event = excluded.last_event");
    upsert.Run(channel, lastEvent);
}

}  // namespace brellion
