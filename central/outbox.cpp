#include "outbox.h"

#include <ctime>
#include <sqlite3.h>
#include <unordered_map>

#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "historyerror.h"
#include "ipv4.h"
#include "macaddress.h"
#include "shorttext.h"
#include "sqlite.h"
#include "workingfolder.h"

namespace brellion {
namespace {

// The first store version with an outbox, and the first with every column the outbox sends (its
// events name their store from version 5, devices their recognition from 8).
constexpr int OutboxVersion = 4;
constexpr int SentColumnsVersion = 8;
// How long SQLite keeps retrying when another connection holds the lock, before a statement fails
// as busy.
constexpr int BusyTimeoutMilliseconds = 5000;

// How Converted turns an SQLite value into the central store's text. MAC and IPv4 are for
// addresses held as integers; the IPv6 addresses are held as text and use Text.
enum class EColumn { MAC, IPv4, Integer, Text, Flag };

// How a table's rows are read and what the central store makes of their columns; the select's
// first columns are the key an outbox entry names (mac, then key), matched by ?1 and ?2.
struct TTableRead {
    // Has no WHERE or ORDER BY of its own: Next appends an order for the whole table, or ByKey for
    // a single row.
    const char* Select;
    const char* ByKey;
    // One kind for each selected column, in the same order. ReadRows counts by this list and not
    // by the statement, so a column added to Select needs its kind here too.
    std::vector<EColumn> Columns;
    // Whether a missing row means the central one goes too.
    bool Deletes = false;
};

const std::array<TTableRead, OutboxTables>& TableReads()
{
    using enum EColumn;
    static const std::array<TTableRead, OutboxTables> reads{{
        {"SELECT mac, name, note, known, away_minutes, tell_presence, state, kind, recognised_kind, system, model, "
         "kind_confidence FROM devices",
         " WHERE mac = ?1",
         {MAC, Text, Text, Flag, Integer, Flag, Integer, Integer, Text, Text, Text, Integer}},
        {"SELECT mac, ip, last_seen, source FROM sightings",
         " WHERE mac = ?1 AND ip = ?2",
         {MAC, IPv4, Integer, Integer}},
        {"SELECT mac, start_time, end_time FROM presence",
         " WHERE mac = ?1 AND start_time = ?2",
         {MAC, Integer, Integer}},
        {"SELECT mac, id, time, kind, ip, detail, (SELECT id FROM identity) FROM events",
         " WHERE mac = ?1 AND id = ?2",
         {MAC, Integer, Integer, Integer, Text, Text, Text}},
        {"SELECT mac, ip, first_seen, last_seen, scope, identifier, router FROM addresses6",
         " WHERE mac = ?1 AND ip = ?2",
         {MAC, Text, Integer, Integer, Integer, Integer, Flag},
         true},
        {"SELECT mac, source, name, heard_at FROM auto_names",
         " WHERE mac = ?1 AND source = ?2",
         {MAC, Integer, Text, Integer}},
        {"SELECT mac, same_as FROM links", " WHERE mac = ?1", {MAC, MAC}, true},
    }};
    return reads;
}

// Gives one column as text, or nothing for NULL.
std::optional<std::string> Converted(sqlite3_stmt* statement, int column, EColumn kind)
{
    // Asked before the value is read, since sqlite3_column_int64 gives 0 for NULL and the two
    // could no longer be told apart.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    const auto integer = sqlite3_column_int64(statement, column);
    switch (kind) {
    case EColumn::MAC:
        return FormatMAC(static_cast<std::uint64_t>(integer));
    case EColumn::IPv4:
        return FormatIPv4(static_cast<std::uint32_t>(integer));
    case EColumn::Integer:
        return std::to_string(integer);
    case EColumn::Flag:
        return integer != 0 ? "t" : "f";
    case EColumn::Text:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length comes from SQLite, asked after the text so that it counts UTF-8 bytes; text with
    // a zero byte inside stays whole.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Adds the rows the statement yields.
void ReadRows(sqlite::TStatement& select, sqlite3_stmt* raw, const TTableRead& read, TCentralRows& rows)
{
    while (select.Step()) {
        TCentralRow& row = rows.emplace_back();
        row.reserve(read.Columns.size());
        for (std::size_t column = 0; column < read.Columns.size(); ++column)
            row.push_back(Converted(raw, static_cast<int>(column), read.Columns[column]));
    }
}

using TFirstSeen = std::unordered_map<std::uint64_t, std::unordered_map<std::uint32_t, TUnixTime>>;

// Seconds since the epoch of the history's local wall-clock times. mktime is slow, so each hour is
// asked once; nothing for a time no calendar holds.
class TUnixTimes final {
public:
    std::optional<TUnixTime> Of(double value)
    {
        const std::optional<DateTimeParts> parts = DecodeDateTime(value);
        if (!parts)
            return std::nullopt;
        // A distinct number for each calendar hour, as a month stays below 13, a day below 32 and
        // an hour below 24. 5 March 2024, 14 h: (2024 * 13 + 3) * 32 + 5 = 842085, times 24 plus
        // 14 = 20210054.
        const std::int64_t hour =
            ((static_cast<std::int64_t>(parts->Year) * 13 + parts->Month) * 32 + parts->Day) * 24 + parts->Hour;
        // -1 is also what mktime returns on failure, so an hour it cannot convert is remembered as
        // such and not asked again.
        auto [at, added] = hours_.try_emplace(hour, -1);
        if (added) {
            tm local{};
            local.tm_year = parts->Year - 1900;
            local.tm_mon = parts->Month - 1;
            local.tm_mday = parts->Day;
            local.tm_hour = parts->Hour;
            // Leaves it to mktime to find whether summer time was in force at that hour.
            local.tm_isdst = -1;
            at->second = std::mktime(&local);
        }
        if (at->second == -1)
            return std::nullopt;
        // The hour was converted with minute and second at zero, so they are added here; 14:05:30
        // is the hour's value plus 330.
        return at->second + parts->Minute * 60 + parts->Second;
    }

private:
    std::unordered_map<std::int64_t, TUnixTime> hours_;
};

// When the history beside the store first saw each (MAC, IPv4) pair; empty without a readable history.
TFirstSeen HistoryFirstSeen(const std::filesystem::path& history)
{
    TFirstSeen firstSeen;
    TMACList list;
    try {
        // A history that is missing or cannot be read costs only the earlier first sightings; the
        // send itself goes on with what the store holds.
        TDataFile(history).ReadData(list);
    } catch (const std::exception&) {
        return firstSeen;
    }
    TUnixTimes times;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const std::optional<std::uint64_t> mac = ParseMAC(list[i].MAC().View());
        if (!mac)
            continue;
        auto& ips = firstSeen[*mac];
        for (std::size_t e = 0; e < list[i].IPs.Count(); ++e) {
            const TIPEntry entry = list[i].IPs.GetEntry(e);
            const std::optional<std::uint32_t> ip = ParseIPv4(WithoutTrailingBlanks(entry.IP.View()));
            const std::optional<TUnixTime> time = ip ? times.Of(entry.Time) : std::nullopt;
            if (!time)
                continue;
            // A pair listed more than once keeps its earliest time: 1000 followed by 900 leaves
            // 900.
            const auto [at, added] = ips.try_emplace(*ip, *time);
            if (!added)
                at->second = std::min(at->second, *time);
        }
    }
    return firstSeen;
}

// Takes the history's first sighting of the pair the row names out of firstSeen, if it is there.
std::optional<TUnixTime> TakeFirstSeen(const TCentralRow& row, TFirstSeen& firstSeen)
{
    // The row has been through Converted already, so its addresses are parsed back into the
    // integers that key the map.
    const std::optional<std::uint64_t> mac = row[0] ? ParseMAC(*row[0]) : std::nullopt;
    const auto ips = mac ? firstSeen.find(*mac) : firstSeen.end();
    if (ips == firstSeen.end() || !row[1])
        return std::nullopt;
    const std::optional<std::uint32_t> ip = ParseIPv4(*row[1]);
    const auto found = ip ? ips->second.find(*ip) : ips->second.end();
    if (found == ips->second.end())
        return std::nullopt;
    const TUnixTime time = found->second;
    // Erasing matters as much as the time returned: whatever is left in the map afterwards counts
    // as a pair the store has no sighting of.
    ips->second.erase(found);
    return time;
}

// A sighting's row gains its first time seen: the history's when it is earlier, else its last. The
// history's pairs the store has no sighting of, as from before the store began, come as rows of
// their own, never seen since (last seen 0).
void AddFirstSeen(TCentralRows& sightings, TFirstSeen firstSeen)
{
    // Column 2 is the last time seen. With 5000 there, a history time of 3000 makes the first time
    // 3000, while one of 6000 leaves it at 5000.
    for (TCentralRow& row : sightings) {
        std::optional<std::string> first = row[2];
        if (const std::optional<TUnixTime> history = TakeFirstSeen(row, firstSeen);
            history && first && *history < std::stoll(*first))
            first = std::to_string(*history);
        row.push_back(std::move(first));
    }
    const std::string source = std::to_string(static_cast<int>(ESightingSource::Listing));
    // Runs after the loop above has taken out the known pairs, or those would be sent twice. The
    // five values follow the order of the other rows: MAC, IPv4, last seen, source, first seen.
    for (const auto& [mac, ips] : firstSeen)
        for (const auto& [ip, time] : ips)
            sightings.push_back({FormatMAC(mac), FormatIPv4(ip), "0", source, std::to_string(time)});
}

// A read transaction, so that the entries and the rows they name agree.
class TReading final {
public:
    explicit TReading(sqlite::TDatabase& db) : db_(db) { db_.Execute("BEGIN"); }
    // Calls SQLite directly and ignores the result, so that a failure raises nothing from a
    // destructor. Next only reads inside the transaction, so nothing is lost if this fails.
    ~TReading() { sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr); }
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;

private:
    sqlite::TDatabase& db_;
};

}  // namespace

TOutbox::TOutbox(const std::filesystem::path& store) : history_(store.parent_path() / DataFileName)
{
    db_ = std::make_unique<sqlite::TDatabase>(store, SQLITE_OPEN_READWRITE);
    db_->Check(sqlite3_busy_timeout(db_->Handle(), BusyTimeoutMilliseconds));
    const auto version = db_->Integer("PRAGMA user_version").value_or(0);
    if (version < SentColumnsVersion)
        throw NamingTheFile(THistoryError(std::make_error_code(std::errc::resource_unavailable_try_again),
                                          "The device store is not brought up to date yet"),
                            store);
    // A newer program's store is never changed.
    if (version > DeviceStoreVersion)
        throw NamingTheFile(THistoryError(std::make_error_code(std::errc::read_only_file_system),
                                          "The device store was written by a newer Brellion; nothing is sent"),
                            store);
}

TOutbox::~TOutbox() = default;

void TOutbox::Enable()
{
    // The row and the triggers come in one transaction, so no change can fall between asking for
    // the whole store and starting to note changes.
    sqlite::TTransaction transaction(*db_);
    // An existing row is kept with its pending_all, so enabling again neither restarts a finished
    // whole send nor forgets one still due.
    if (db_->Integer("SELECT COUNT(*) FROM outbox_on").value_or(0) == 0)
        db_->Execute("INSERT INTO outbox_on (pending_all) VALUES (1)");
    db_->Execute(OutboxTriggers().c_str());
    transaction.Commit();
}

void TOutbox::Disable(const std::filesystem::path& store)
{
    // With an error code, a path that cannot be examined counts as absent instead of raising.
    std::error_code error;
    if (!std::filesystem::exists(store, error))
        return;
    sqlite::TDatabase db(store, SQLITE_OPEN_READWRITE);
    db.Check(sqlite3_busy_timeout(db.Handle(), BusyTimeoutMilliseconds));
    const auto version = db.Integer("PRAGMA user_version").value_or(0);
    // The version is tested first because the query needs the outbox_on table, which a store
    // before OutboxVersion lacks. A newer store, or one that keeps no outbox, is left unwritten.
    if (version < OutboxVersion || version > DeviceStoreVersion ||
        db.Integer("SELECT COUNT(*) FROM outbox_on").value_or(0) == 0)
        return;
    sqlite::TTransaction transaction(db);
    db.Execute(DropOutboxTriggers().c_str());
    db.Execute("DELETE FROM outbox_on; DELETE FROM outbox;");
    transaction.Commit();
}

// Gathers a batch without changing the store, so calling again before Done covers the same entries
// again. The limit counts outbox entries and has no effect on a whole send.
TCentralBatch TOutbox::Next(std::size_t limit)
{
    TCentralBatch batch;
    TReading reading(*db_);
    batch.All = db_->Integer("SELECT pending_all FROM outbox_on").value_or(0) != 0;
    const auto& reads = TableReads();
    if (batch.All) {
        // Read in the same transaction as the tables, so the rows below already include every
        // change up to this entry. Later changes get higher numbers and stay for the next batch.
        batch.LastEntry = db_->Integer("SELECT COALESCE(MAX(id), 0) FROM outbox").value_or(0);
        for (std::size_t table = 0; table < OutboxTables; ++table) {
            const bool events = table == static_cast<std::size_t>(EOutboxTable::Events) - 1;
            // Events go by id, to keep the order written; the other tables go by their first two
            // selected columns.
            const std::string sql = std::string(reads[table].Select) + (events ? " ORDER BY id" : " ORDER BY 1, 2");
            sqlite::TStatement select(*db_, sql);
            ReadRows(select, select.Handle(), reads[table], batch.Upserts[table]);
        }
        AddFirstSeen(batch.Upserts[static_cast<std::size_t>(EOutboxTable::Sightings) - 1], HistoryFirstSeen(history_));
        return batch;
    }
    sqlite::TStatement entries(*db_, "SELECT id, tbl, mac, key FROM outbox ORDER BY id LIMIT ?");
    entries.Bind(1, static_cast<std::int64_t>(limit));
    // Each table's lookup is prepared when an entry first needs it and is then reused for the rest
    // of the batch.
    std::array<std::unique_ptr<sqlite::TStatement>, OutboxTables> selects;
    while (entries.Step()) {
        // Set before the table number is tested, so an entry of an unknown table is skipped but
        // still removed by Done, and cannot hold up those behind it.
        batch.LastEntry = entries.Integer(0);
        const std::int64_t tbl = entries.Integer(1);
        if (tbl < 1 || tbl > static_cast<std::int64_t>(OutboxTables))
            continue;
        const auto table = static_cast<std::size_t>(tbl - 1);
        const TTableRead& read = reads[table];
        if (!selects[table])
            selects[table] = std::make_unique<sqlite::TStatement>(*db_, std::string(read.Select) + read.ByKey);
        sqlite::TStatement& select = *selects[table];
        sqlite3_stmt* raw = select.Handle();
        sqlite3_stmt* entry = entries.Handle();
        // Hands the entry's value over with its SQLite type, so an integer key is compared as an
        // integer and a text key as text.
        db_->Check(sqlite3_bind_value(raw, 1, sqlite3_column_value(entry, 2)));
        // Devices and links are found by MAC alone; their statements have no second parameter to
        // bind.
        if (sqlite3_bind_parameter_count(raw) >= 2)
            db_->Check(sqlite3_bind_value(raw, 2, sqlite3_column_value(entry, 3)));
        const std::size_t before = batch.Upserts[table].size();
        ReadRows(select, raw, read, batch.Upserts[table]);
        // No row was added, so the one the entry names is gone. For addresses6 the key is MAC and
        // address, for links the MAC alone; for tables without Deletes the entry then sends
        // nothing.
        if (batch.Upserts[table].size() == before && read.Deletes) {
            TCentralRow key{FormatMAC(static_cast<std::uint64_t>(entries.Integer(2)))};
            if (sqlite3_bind_parameter_count(raw) >= 2)
                key.push_back(entries.Text(3));
            batch.Deletes[table].push_back(std::move(key));
        }
    }
    // With no history given, each sighting's first time is simply its last time seen.
    AddFirstSeen(batch.Upserts[static_cast<std::size_t>(EOutboxTable::Sightings) - 1], {});
    return batch;
}

// Removes the entries and clears pending_all in one transaction. If the program stops before this,
// the same entries, or the whole store, are sent again. A batch with LastEntry 40 leaves entry 41
// waiting.
void TOutbox::Done(const TCentralBatch& batch)
{
    sqlite::TTransaction transaction(*db_);
    sqlite::TStatement remove(*db_, "DELETE FROM outbox WHERE id <= ?");
    remove.Run(batch.LastEntry);
    if (batch.All)
        db_->Execute("UPDATE outbox_on SET pending_all = 0");
    transaction.Commit();
}

// Counts entries only: a whole send that is still due does not show here, so 0 does not mean that
// Next has nothing to give.
std::int64_t TOutbox::Waiting() const
{
    return db_->Integer("SELECT COUNT(*) FROM outbox").value_or(0);
}

}  // namespace brellion
