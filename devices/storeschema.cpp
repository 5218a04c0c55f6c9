#include <algorithm>
#include <cctype>

#include "devicestore.h"
#include "storeparts.h"

namespace brellion {

// The schema, one step per version: step n takes a store from user_version n to n + 1. A later
// version adds a step and never changes an earlier one.
//
// devices    mac            INTEGER PRIMARY KEY, the 48 bits of the hardware address (ParseMAC)
//            name, note     TEXT, '' for none
//            known          1 when the device belongs on this network
//            away_minutes   how long it may stay unseen before it counts as gone; NULL for the
//                           program's default, 0 for never
//            tell_presence  1 to tell when it comes and goes
//            state          EPresenceState
// sightings  (mac, ip) -> last_seen, source (ESightingSource); ip as a.b.c.d is a << 24 | ... | d
// presence   (mac, start_time) -> end_time: stretches in which the device was not gone
// events     id (in the order written), time, kind (EEventKind), mac, ip, detail
// Version 2:
// addresses6 (mac, ip) -> first_seen, last_seen, scope (EIPv6Scope), identifier (EInterfaceID),
//            router (1 when a router advertisement came from it); ip as RFC 5952 text, so that
//            people and other programs read it
// Version 3:
// auto_names (mac, source) -> name, heard_at: the name a device gave itself, by ENameSource
// links      mac -> same_as: the device the user said the address belongs to
// Version 4:
// outbox     id (in the order of change), tbl (EOutboxTable), mac, key: the rows a central store
//            has yet to receive, one entry per row, whose id moves on with each change; filled by
//            OutboxTriggers in the writing transaction, made only while outbox_on holds a row
// outbox_on  pending_all: 1 while the central store has yet to receive everything
// Version 5:
// identity   id: random text made with the store, which keeps its events apart from another
//            store's at a central store (one made anew, or two collectors under one site name)
// Version 6:
// mqtt_cursors broker -> last_event: the newest event each MQTT broker (with its topics' place)
//            acknowledged, together with every event before it
// Version 7:
// devices    kind           the EKind the user chose for the device by hand; 0 (unknown) to have it
//                           recognised
// learning   started: when the program began learning this network's devices, one row at most,
//            written once
// forgotten  mac -> at: the user forgot the device then, which the Devices window lists again
//            only once it is seen after that
// and an index of the events by device
// signals    (mac, signal, value) -> heard: what a device said of what it is, signal by its
//            SignalName; one row per single-valued kind, a bounded set for the others
// alert_cursors channel -> last_event: the newest event each alert channel (its URL without
//            secrets) had accepted by its server, together with every event before it
// Version 8:
// devices    recognised_kind  what the device was last recognised as (a kind's name, "unknown" for
//                           none), its chosen kind aside; system, model and kind_confidence beside it
// Every time is in seconds since the epoch, UTC.
const std::array<const char*, DeviceStoreVersion> storeparts::Migrations{
    R"(CREATE TABLE devices (
           mac INTEGER PRIMARY KEY,
           name TEXT NOT NULL DEFAULT '',
           note TEXT NOT NULL DEFAULT '',
           known INTEGER NOT NULL DEFAULT 0,
           away_minutes INTEGER,
           tell_presence INTEGER NOT NULL DEFAULT 0,
           state INTEGER NOT NULL DEFAULT 0);
       CREATE TABLE sightings (
           mac INTEGER NOT NULL,
           ip INTEGER NOT NULL,
           last_seen INTEGER NOT NULL,
           source INTEGER NOT NULL,
           PRIMARY KEY (mac, ip)) WITHOUT ROWID;
       CREATE TABLE presence (
           mac INTEGER NOT NULL,
           start_time INTEGER NOT NULL,
           end_time INTEGER NOT NULL,
           PRIMARY KEY (mac, start_time)) WITHOUT ROWID;
       CREATE TABLE events (
           id INTEGER PRIMARY KEY AUTOINCREMENT,
           time INTEGER NOT NULL,
           kind INTEGER NOT NULL,
           mac INTEGER NOT NULL,
           ip TEXT NOT NULL,
           detail TEXT NOT NULL);)",
    R"(CREATE TABLE addresses6 (
           mac INTEGER NOT NULL,
           ip TEXT NOT NULL,
           first_seen INTEGER NOT NULL,
           last_seen INTEGER NOT NULL,
           scope INTEGER NOT NULL,
           identifier INTEGER NOT NULL,
           router INTEGER NOT NULL DEFAULT 0,
           PRIMARY KEY (mac, ip)) WITHOUT ROWID;)",
    R"(CREATE TABLE auto_names (
           mac INTEGER NOT NULL,
           source INTEGER NOT NULL,
           name TEXT NOT NULL,
           heard_at INTEGER NOT NULL,
           PRIMARY KEY (mac, source)) WITHOUT ROWID;
       CREATE TABLE links (
           mac INTEGER PRIMARY KEY,
           same_as INTEGER NOT NULL);)",
    R"(CREATE TABLE outbox (
           id INTEGER PRIMARY KEY AUTOINCREMENT,
           tbl INTEGER NOT NULL,
           mac INTEGER NOT NULL,
           key NOT NULL,
           UNIQUE (tbl, mac, key));
       CREATE TABLE outbox_on (pending_all INTEGER NOT NULL);)",
    R"(CREATE TABLE identity (id TEXT NOT NULL);
       INSERT INTO identity VALUES (lower(hex(randomblob(16))));)",
    R"(CREATE TABLE mqtt_cursors (
           broker TEXT PRIMARY KEY,
           last_event INTEGER NOT NULL) WITHOUT ROWID;)",
    R"(ALTER TABLE devices ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
       CREATE TABLE learning (started INTEGER NOT NULL);
       CREATE TABLE forgotten (
           mac INTEGER PRIMARY KEY,
           at INTEGER NOT NULL);
       CREATE INDEX events_by_mac ON events (mac, id);
       CREATE TABLE signals (
           mac INTEGER NOT NULL,
           signal TEXT NOT NULL,
           value TEXT NOT NULL,
           heard INTEGER NOT NULL,
           PRIMARY KEY (mac, signal, value)) WITHOUT ROWID;
       CREATE TABLE alert_cursors (
           channel TEXT PRIMARY KEY,
           last_event INTEGER NOT NULL) WITHOUT ROWID;)",
    R"(ALTER TABLE devices ADD COLUMN recognised_kind TEXT NOT NULL DEFAULT 'unknown';
       ALTER TABLE devices ADD COLUMN system TEXT NOT NULL DEFAULT '';
       ALTER TABLE devices ADD COLUMN model TEXT NOT NULL DEFAULT '';
       ALTER TABLE devices ADD COLUMN kind_confidence INTEGER NOT NULL DEFAULT 0;)",
};

namespace {

// What leaves an outbox entry: a table, its number there, the column after the MAC that keys its
// rows (0 for tables keyed by the MAC alone), and whether deleting a row goes centrally too.
struct TOutboxSource {
    const char* Table;
    int Number;
    const char* Key;
    bool Deletes;
};

constexpr TOutboxSource OutboxSources[] = {
    {"devices", 1, nullptr, false}, {"sightings", 2, "ip", false}, {"presence", 3, "start_time", false},
    {"events", 4, "id", false},     {"addresses6", 5, "ip", true}, {"auto_names", 6, "source", false},
    {"links", 7, nullptr, true},
};

std::vector<std::pair<const TOutboxSource*, const char*>> OutboxTriggerKinds()
{
    std::vector<std::pair<const TOutboxSource*, const char*>> kinds;
    for (const TOutboxSource& source : OutboxSources)
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            // Events are only ever added.
            if ((change[0] != 'U' || source.Number != 4) && (change[0] != 'D' || source.Deletes))
                kinds.emplace_back(&source, change);
    return kinds;
}

std::string TriggerName(const TOutboxSource& source, const char* change)
{
    std::string name = std::string("outbox_") + source.Table + "_" + change;
    std::ranges::transform(name, name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

std::string OutboxTriggers()
{
    // The upserts' own conflict handling would overrule a trigger's OR REPLACE, hence delete and insert.
    std::string sql;
    for (const auto& [source, change] : OutboxTriggerKinds()) {
        const std::string row = change[0] == 'D' ? "OLD." : "NEW.";
        const std::string mac = row + "mac";
        const std::string key = source->Key != nullptr ? row + source->Key : "0";
        const std::string number = std::to_string(source->Number);
        sql += "CREATE TRIGGER IF NOT EXISTS " + TriggerName(*source, change) + " AFTER " + change + " ON " +
               source->Table + " BEGIN DELETE FROM outbox WHERE tbl = " + number + " AND mac = " + mac +
               " AND key = " + key + "; INSERT INTO outbox (tbl, mac, key) VALUES (" + number + ", " + mac + ", " +
               key + "); END;\n";
    }
    return sql;
}

std::string DropOutboxTriggers()
{
    std::string sql;
    for (const auto& [source, change] : OutboxTriggerKinds())
        sql += "DROP TRIGGER IF EXISTS " + TriggerName(*source, change) + ";\n";
    return sql;
}

}  // namespace brellion
