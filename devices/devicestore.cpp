#include "devicestore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <tuple>
#include <sqlite3.h>
#include <unistd.h>

#include "historyerror.h"
#include "ipv6.h"
#include "ipv6kind.h"
#include "keepaside.h"
#include "sqlite.h"

namespace brellion {
namespace {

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
// Every time is in seconds since the epoch, UTC.
constexpr std::array<const char*, DeviceStoreVersion> Migrations{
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
};

}  // namespace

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

namespace {

// How long a write waits for another writer before it gives up.
constexpr int BusyTimeoutMilliseconds = 1000;

// What SQLite or the quick check found wrong with the file.
struct TDamaged {
    std::string Reason;
};

bool Exists(const std::filesystem::path& path)
{
    return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT;
}

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

std::unique_ptr<sqlite::TDatabase> Open(const std::filesystem::path& path, int flags)
{
    auto db = std::make_unique<sqlite::TDatabase>(path, flags);
    db->Check(sqlite3_busy_timeout(db->Handle(), BusyTimeoutMilliseconds));
    return db;
}

// Runs the step, turning SQLite's word that the file is no database, or a damaged one, into TDamaged.
template <class Step>
auto Probing(sqlite::TDatabase& db, Step&& step)
{
    try {
        return step();
    } catch (const THistoryError& error) {
        if (error.Code() != std::errc::bad_message)
            throw;
        throw TDamaged{sqlite3_errmsg(db.Handle())};
    }
}

int UserVersion(sqlite::TDatabase& db)
{
    return static_cast<int>(db.Integer("PRAGMA user_version").value_or(0));
}

// Synchronous FULL for one transaction, whose commit then syncs the log before it returns; the
// connection's NORMAL syncs only at checkpoints, which keeps a crash from damaging the store but
// may lose its last transactions.
class TDurable final {
public:
    explicit TDurable(sqlite::TDatabase& db) : db_(db) { db_.Execute("PRAGMA synchronous = FULL"); }
    ~TDurable() { sqlite3_exec(db_.Handle(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr); }
    TDurable(const TDurable&) = delete;
    TDurable& operator=(const TDurable&) = delete;

private:
    sqlite::TDatabase& db_;
};

std::int64_t Bits(std::uint64_t mac)
{
    return static_cast<std::int64_t>(mac);
}

}  // namespace

TDeviceStore::TDeviceStore(std::filesystem::path path, EAccess access)
    : path_(std::move(path)),
      access_(access),
      readOnly_(access == EAccess::Read)
{
    if (access == EAccess::Read) {
        if (!Exists(path_))
            return;
        db_ = Open(path_, SQLITE_OPEN_READONLY);
        version_ = UserVersion(*db_);
        return;
    }
    try {
        OpenForWriting();
        return;
    } catch (const TDamaged& damaged) {
        db_.reset();
        std::filesystem::path kept;
        try {
            kept = KeepAside(path_, "damaged", {"-wal", "-shm"});
        } catch (const THistoryError& error) {
            throw NamingTheFile(
                THistoryError(error.Code(), "The device store " + Quoted(path_) + " is damaged (" + damaged.Reason +
                                                ") and could not be kept aside: " + error.what()),
                path_);
        }
        problem_ = "The device store " + Quoted(path_) + " is damaged (" + damaged.Reason + "); it was kept as " +
                   Quoted(kept) + " and a new one was started";
    }
    try {
        OpenForWriting();
    } catch (const TDamaged& damaged) {
        throw NamingTheFile(THistoryError(std::make_error_code(std::errc::bad_message),
                                          "The device store is damaged: " + damaged.Reason),
                            path_);
    }
}

TDeviceStore::~TDeviceStore() = default;

void TDeviceStore::OpenForWriting()
{
    // A look without the right to write first, so that a newer program's store is never changed,
    // not even by a checkpoint of its log as the connection closes, and a damaged one is kept as it
    // was found.
    if (Exists(path_)) {
        db_ = Open(path_, SQLITE_OPEN_READONLY);
        version_ = Probing(*db_, [&] { return UserVersion(*db_); });
        if (version_ > DeviceStoreVersion) {
            readOnly_ = true;
            problem_ = path_.string() + " was written by a newer Brellion; it is read but not changed";
            return;
        }
        Probing(*db_, [&] {
            if (const std::string check = db_->Text("PRAGMA quick_check").value_or(""); check != "ok")
                throw TDamaged{check.substr(0, check.find('\n'))};
        });
        db_.reset();
    }
    db_ = Open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Probing(*db_, [&] {
        db_->Execute("PRAGMA journal_mode = WAL");
        db_->Execute("PRAGMA synchronous = NORMAL");
        version_ = UserVersion(*db_);
    });
    if (version_ < DeviceStoreVersion)
        Migrate();
    if (version_ > DeviceStoreVersion) {
        // Another program moved it on since the look: start again to read it only.
        db_.reset();
        OpenForWriting();
    }
}

void TDeviceStore::Migrate()
{
    TDurable durable(*db_);
    sqlite::TTransaction transaction(*db_);
    // Another program may have migrated it meanwhile.
    version_ = UserVersion(*db_);
    if (version_ >= DeviceStoreVersion)
        return;
    for (int step = version_; step < DeviceStoreVersion; ++step)
        db_->Execute(Migrations[static_cast<std::size_t>(step)]);
    db_->Execute(("PRAGMA user_version = " + std::to_string(DeviceStoreVersion)).c_str());
    transaction.Commit();
    version_ = DeviceStoreVersion;
}

bool TDeviceStore::ReadOnly() const
{
    return readOnly_;
}

void TDeviceStore::CheckWritable() const
{
    if (!readOnly_)
        return;
    const std::string text = access_ == EAccess::Read
                                 ? "The device store is open for reading only"
                                 : path_.string() + " was written by a newer Brellion; it is read but not changed";
    throw NamingTheFile(THistoryError(std::make_error_code(std::errc::read_only_file_system), text), path_);
}

std::vector<TStoredDevice> TDeviceStore::Devices() const
{
    std::vector<TStoredDevice> devices;
    if (!Readable())
        return devices;
    sqlite::TStatement select(
        *db_, "SELECT mac, name, note, known, away_minutes, tell_presence, state FROM devices ORDER BY mac");
    while (select.Step()) {
        TStoredDevice& device = devices.emplace_back();
        device.MAC = static_cast<std::uint64_t>(select.Integer(0));
        device.Name = {select.Text(1), select.Text(2), select.Integer(3) != 0};
        if (const auto minutes = select.OptionalInteger(4))
            device.AwayMinutes = static_cast<int>(*minutes);
        device.TellPresence = select.Integer(5) != 0;
        device.State = static_cast<EPresenceState>(select.Integer(6));
    }
    return devices;
}

std::vector<TStoredSighting> TDeviceStore::Sightings() const
{
    std::vector<TStoredSighting> sightings;
    if (!Readable())
        return sightings;
    sqlite::TStatement select(*db_, "SELECT mac, ip, last_seen, source FROM sightings ORDER BY mac, ip");
    while (select.Step())
        sightings.push_back({static_cast<std::uint64_t>(select.Integer(0)),
                             static_cast<std::uint32_t>(select.Integer(1)), select.Integer(2),
                             static_cast<ESightingSource>(select.Integer(3))});
    return sightings;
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

std::vector<TPresenceInterval> TDeviceStore::LatestIntervals() const
{
    std::vector<TPresenceInterval> intervals;
    if (!Readable())
        return intervals;
    // SQLite takes the bare column end_time from the row whose start_time is the largest.
    sqlite::TStatement select(*db_, "SELECT mac, MAX(start_time), end_time FROM presence GROUP BY mac ORDER BY mac");
    while (select.Step())
        intervals.push_back({static_cast<std::uint64_t>(select.Integer(0)), select.Integer(1), select.Integer(2)});
    return intervals;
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
    transaction.Commit();
}

void MoveNamesIntoStore(TDeviceStore& store, const std::filesystem::path& namesFile)
{
    if (store.ReadOnly() || !Exists(namesFile))
        return;
    TDeviceNames names(namesFile);
    names.Load();
    std::vector<std::pair<std::uint64_t, TDeviceName>> entries;
    for (const auto& [mac, device] : names.Devices())
        entries.emplace_back(mac, *device);
    store.SaveNames(entries);
    try {
        KeepAside(namesFile, "imported");
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, namesFile);
    }
}

TDeviceNames NamesFromStore(const TDeviceStore& store)
{
    TDeviceNames names;
    for (TStoredDevice& device : store.Devices())
        names.SetStored(device.MAC, std::move(device.Name));
    return names;
}

std::vector<TImportProblem> ImportNamesIntoStore(TDeviceStore& store, TDeviceNames& names,
                                                 const std::filesystem::path& file)
{
    TDeviceNames changed = names;
    std::vector<TImportProblem> problems = changed.ImportFile(file);
    if (!problems.empty())
        return problems;
    // An import sets entries or empties them, so every change is among the copy's entries and
    // the original's.
    std::vector<std::pair<std::uint64_t, TDeviceName>> entries;
    for (const auto& [mac, device] : changed.Devices())
        if (const TDeviceName* old = names.Find(mac); old == nullptr || *old != *device)
            entries.emplace_back(mac, *device);
    for (const auto& [mac, device] : names.Devices())
        if (changed.Find(mac) == nullptr)
            entries.emplace_back(mac, TDeviceName());
    store.SaveNames(entries);
    names = std::move(changed);
    return {};
}

}  // namespace brellion
