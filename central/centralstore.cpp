#include "centralstore.h"

#include <array>

namespace brellion {
namespace {

// The schema, one step per version: step n takes the store from version n to n + 1; a later
// version adds a step and never changes an earlier one. Every table is keyed by the site, the name
// each collector goes by. MACs are "aa-bb-cc-dd-ee-ff", IPv4 addresses dotted, IPv6 addresses as
// RFC 5952 text, times seconds since the epoch (UTC) and kinds, states and sources the device store's
// numbers.
// Version 2 adds the links the user made between addresses. Version 3 keys events by the local store
// that wrote them too, so that a store made anew, or a second collector under the same site name,
// adds its events instead of losing them to numbers already taken; older events have store ''.
// Version 4 adds the kind the user chose for each device (the device store's EKind, 0 to have it
// recognised). Version 5 adds what the collector recognised the device as, its chosen kind aside:
// the kind by its name ('unknown' for none), the system, the model and the kind's confidence; rows
// of older collectors keep the defaults.
constexpr std::array<const char*, CentralSchemaVersion> Migrations{
    R"(CREATE TABLE sites (
           site text PRIMARY KEY,
           last_sync bigint);
       CREATE TABLE devices (
           site text NOT NULL,
           mac text NOT NULL,
           name text NOT NULL DEFAULT '',
           note text NOT NULL DEFAULT '',
           known boolean NOT NULL DEFAULT false,
           away_minutes integer,
           tell_presence boolean NOT NULL DEFAULT false,
           state integer NOT NULL DEFAULT 0,
           PRIMARY KEY (site, mac));
       CREATE TABLE sightings (
           site text NOT NULL,
           mac text NOT NULL,
           ip text NOT NULL,
           first_seen bigint NOT NULL,
           last_seen bigint NOT NULL,
           source integer NOT NULL,
           PRIMARY KEY (site, mac, ip));
       CREATE TABLE presence (
           site text NOT NULL,
           mac text NOT NULL,
           start_time bigint NOT NULL,
           end_time bigint NOT NULL,
           PRIMARY KEY (site, mac, start_time));
       CREATE TABLE events (
           site text NOT NULL,
           seq bigint NOT NULL,
           time bigint NOT NULL,
           kind integer NOT NULL,
           mac text NOT NULL,
           ip text NOT NULL,
           detail text NOT NULL,
           PRIMARY KEY (site, seq));
       CREATE TABLE addresses6 (
           site text NOT NULL,
           mac text NOT NULL,
           ip text NOT NULL,
           first_seen bigint NOT NULL,
           last_seen bigint NOT NULL,
           scope integer NOT NULL,
           identifier integer NOT NULL,
           router boolean NOT NULL DEFAULT false,
           PRIMARY KEY (site, mac, ip));
       CREATE TABLE auto_names (
           site text NOT NULL,
           mac text NOT NULL,
           source integer NOT NULL,
           name text NOT NULL,
           heard_at bigint NOT NULL,
           PRIMARY KEY (site, mac, source));)",
    R"(CREATE TABLE links (
           site text NOT NULL,
           mac text NOT NULL,
           same_as text NOT NULL,
           PRIMARY KEY (site, mac));)",
    R"(ALTER TABLE events ADD COLUMN store text NOT NULL DEFAULT '';
       ALTER TABLE events DROP CONSTRAINT events_pkey;
       ALTER TABLE events ADD PRIMARY KEY (site, store, seq);)",
    R"(ALTER TABLE devices ADD COLUMN kind integer NOT NULL DEFAULT 0;)",
    R"(ALTER TABLE devices ADD COLUMN recognised_kind text NOT NULL DEFAULT 'unknown';
       ALTER TABLE devices ADD COLUMN system text NOT NULL DEFAULT '';
       ALTER TABLE devices ADD COLUMN model text NOT NULL DEFAULT '';
       ALTER TABLE devices ADD COLUMN kind_confidence integer NOT NULL DEFAULT 0;)",
};

// Any number that no other user of the database is likely to lock.
constexpr const char* SchemaLock = "SELECT pg_advisory_xact_lock(7262353265)";

// Per EOutboxTable - 1: the upsert of rows given as one text array per column after the site ($1).
constexpr std::array<const char*, OutboxTables> Upserts{
    "INSERT INTO devices (site, mac, name, note, known, away_minutes, tell_presence, state, kind, recognised_kind, "
    "system, model, kind_confidence) "
    "SELECT $1, * FROM unnest($2::text[], $3::text[], $4::text[], $5::boolean[], $6::integer[], $7::boolean[], "
    "$8::integer[], $9::integer[], $10::text[], $11::text[], $12::text[], $13::integer[]) "
    "ON CONFLICT (site, mac) DO UPDATE SET name = excluded.name, note = excluded.note, "
    "known = excluded.known, away_minutes = excluded.away_minutes, tell_presence = excluded.tell_presence, "
    "state = excluded.state, kind = excluded.kind, recognised_kind = excluded.recognised_kind, "
    "system = excluded.system, model = excluded.model, kind_confidence = excluded.kind_confidence",
    // A pair's first sighting is the earliest either side knows.
    "INSERT INTO sightings (site, mac, ip, first_seen, last_seen, source) "
    "SELECT $1, m, i, f, l, s FROM unnest($2::text[], $3::text[], $4::bigint[], $5::integer[], $6::bigint[]) "
    "AS r (m, i, l, s, f) "
    "ON CONFLICT (site, mac, ip) DO UPDATE SET first_seen = LEAST(sightings.first_seen, excluded.first_seen), "
    "last_seen = GREATEST(sightings.last_seen, excluded.last_seen), source = excluded.source",
    "INSERT INTO presence (site, mac, start_time, end_time) "
    "SELECT $1, * FROM unnest($2::text[], $3::bigint[], $4::bigint[]) "
    "ON CONFLICT (site, mac, start_time) DO UPDATE SET end_time = excluded.end_time",
    "INSERT INTO events (site, mac, seq, time, kind, ip, detail, store) "
    "SELECT $1, * FROM unnest($2::text[], $3::bigint[], $4::bigint[], $5::integer[], $6::text[], $7::text[], "
    "$8::text[]) ON CONFLICT (site, store, seq) DO NOTHING",
    "INSERT INTO addresses6 (site, mac, ip, first_seen, last_seen, scope, identifier, router) "
    "SELECT $1, * FROM unnest($2::text[], $3::text[], $4::bigint[], $5::bigint[], $6::integer[], $7::integer[], "
    "$8::boolean[]) ON CONFLICT (site, mac, ip) DO UPDATE SET first_seen = excluded.first_seen, "
    "last_seen = excluded.last_seen, scope = excluded.scope, identifier = excluded.identifier, "
    "router = excluded.router",
    "INSERT INTO auto_names (site, mac, source, name, heard_at) "
    "SELECT $1, * FROM unnest($2::text[], $3::integer[], $4::text[], $5::bigint[]) "
    "ON CONFLICT (site, mac, source) DO UPDATE SET name = excluded.name, heard_at = excluded.heard_at",
    "INSERT INTO links (site, mac, same_as) SELECT $1, * FROM unnest($2::text[], $3::text[]) "
    "ON CONFLICT (site, mac) DO UPDATE SET same_as = excluded.same_as",
};

// Per EOutboxTable - 1: the table, and the COPY of rows into it where the site has none yet, with
// the row's columns it takes in order.
struct TCopy {
    const char* Table;
    const char* Sql;
    // Indexes into a row, one per column after the site. A sightings row is MAC, IP, last seen,
    // source, first seen, while the COPY wants first seen before last seen and source, hence 0, 1,
    // 4, 2, 3.
    std::vector<std::size_t> Columns;
};

const std::array<TCopy, OutboxTables>& Copies()
{
    static const std::array<TCopy, OutboxTables> copies{{
        {"devices",
         "COPY devices (site, mac, name, note, known, away_minutes, tell_presence, state, kind, recognised_kind, "
         "system, model, kind_confidence) FROM STDIN",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"sightings", "COPY sightings (site, mac, ip, first_seen, last_seen, source) FROM STDIN", {0, 1, 4, 2, 3}},
        {"presence", "COPY presence (site, mac, start_time, end_time) FROM STDIN", {0, 1, 2}},
        {"events", "COPY events (site, mac, seq, time, kind, ip, detail, store) FROM STDIN", {0, 1, 2, 3, 4, 5, 6}},
        {"addresses6",
         "COPY addresses6 (site, mac, ip, first_seen, last_seen, scope, identifier, router) FROM STDIN",
         {0, 1, 2, 3, 4, 5, 6}},
        {"auto_names", "COPY auto_names (site, mac, source, name, heard_at) FROM STDIN", {0, 1, 2, 3}},
        {"links", "COPY links (site, mac, same_as) FROM STDIN", {0, 1}},
    }};
    return copies;
}

// A value in COPY's text format.
void AppendCopyValue(std::string& text, const std::optional<std::string>& value)
{
    // A null is written as a bare backslash and N. A value with those same two characters has its
    // backslash doubled below, so the two stay apart.
    if (!value) {
        text += "\\N";
        return;
    }
    // Tab and newline separate columns and rows, and a backslash starts an escape, so left as they
    // are they would shift or split the row.
    for (const char c : *value) {
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
}

void CopyRows(pg::TConnection& connection, const TCopy& copy, const std::string& site, const TCentralRows& rows)
{
    std::string text;
    for (const TCentralRow& row : rows) {
        AppendCopyValue(text, site);
        for (const std::size_t column : copy.Columns) {
            text += '\t';
            AppendCopyValue(text, column < row.size() ? row[column] : std::nullopt);
        }
        text += '\n';
    }
    connection.Copy(copy.Sql, text);
}

// The two arrays are unnested side by side, so the first MAC goes with the first IP; the pair is
// deleted, not every address of the MAC.
constexpr const char* DeleteAddress6 =
    "DELETE FROM addresses6 WHERE site = $1 AND (mac, ip) IN (SELECT * FROM unnest($2::text[], $3::text[]))";
// A link is keyed by its site and MAC, so the rows for this must have the MAC as their one column:
// SendRows passes as many parameters as a row has columns.
constexpr const char* DeleteLink = "DELETE FROM links WHERE site = $1 AND mac = ANY ($2::text[])";

// The rows' columns as one array parameter each, after the site.
pg::TParams ColumnParams(const std::string& site, const TCentralRows& rows, std::size_t columns)
{
    pg::TParams params{site};
    std::vector<std::optional<std::string>> column(rows.size());
    for (std::size_t c = 0; c < columns; ++c) {
        // Turns rows into columns: the rows (a, 1) and (b, 2) become $2 with a and b, and $3 with
        // 1 and 2. A row that is too short gives null.
        for (std::size_t r = 0; r < rows.size(); ++r)
            column[r] = c < rows[r].size() ? rows[r][c] : std::nullopt;
        params.emplace_back(pg::ArrayLiteral(column));
    }
    return params;
}

// A few thousand rows per statement keep each parameter small.
constexpr std::size_t RowsPerStatement = 20000;

// Runs one statement over the rows in parts, inside whatever transaction the caller has open. For
// an upsert that updates on conflict, no key may occur twice in a part, since PostgreSQL refuses
// to update one row twice in a single statement.
void SendRows(pg::TConnection& connection, const char* sql, const std::string& site, const TCentralRows& rows)
{
    if (rows.empty())
        return;
    const std::size_t columns = rows.front().size();
    for (std::size_t at = 0; at < rows.size(); at += RowsPerStatement) {
        // 45,000 rows go as 20,000, 20,000 and 5,000.
        const std::size_t end = std::min(rows.size(), at + RowsPerStatement);
        const TCentralRows part(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                rows.begin() + static_cast<std::ptrdiff_t>(end));
        connection.Query(sql, ColumnParams(site, part, columns));
    }
}

}  // namespace

// Returns 0 both for a database without the version table and for one whose version table is
// empty.
int CentralVersion(pg::TConnection& connection)
{
    // to_regclass gives null for a missing table, where selecting from it would raise an error and
    // spoil an open transaction.
    if (connection.Query("SELECT to_regclass('brellion_schema') IS NOT NULL").Text(0, 0) != "t")
        return 0;
    const pg::TResult result = connection.Query("SELECT COALESCE(MAX(version), 0) FROM brellion_schema");
    return static_cast<int>(result.Integer(0, 0));
}

// Brings the schema up to the version asked for, which must not exceed the number of steps. The
// steps and the new version number commit together, as PostgreSQL can roll back table changes, so
// a failing step leaves the store at the version it had.
void MigrateCentral(pg::TConnection& connection, int version)
{
    pg::TTransaction transaction(connection);
    // Held until the transaction ends. The version is read only after it, so of two programs
    // starting at once the second waits and then finds the work done.
    connection.Execute(SchemaLock);
    const int found = CentralVersion(connection);
    if (found > CentralSchemaVersion)
        throw THistoryError(std::make_error_code(std::errc::not_supported),
                            "The central store's schema is version " + std::to_string(found) +
                                ", newer than this Brellion's " + std::to_string(CentralSchemaVersion) +
                                "; nothing is sent to it until Brellion is updated");
    if (found >= version)
        return;
    // IF NOT EXISTS is for an empty version table, which also counts as version 0.
    if (found == 0)
        connection.Execute("CREATE TABLE IF NOT EXISTS brellion_schema (version integer NOT NULL)");
    // From version 1 to 3 this runs Migrations[1] and then Migrations[2].
    for (int step = found; step < version; ++step)
        connection.Execute(Migrations[static_cast<std::size_t>(step)]);
    connection.Execute("DELETE FROM brellion_schema");
    connection.Query("INSERT INTO brellion_schema (version) VALUES ($1)", {std::to_string(version)});
    transaction.Commit();
}

TCentralStore::TCentralStore(const std::string& conninfo, std::string site, std::stop_token stop)
    : connection_(conninfo, std::move(stop)),
      site_(std::move(site))
{
    MigrateCentral(connection_);
}

// Writes the batch in one transaction: the version check, the site's sync time, the deletes and
// then the rows. An exception on the way leaves before the commit, so the caller can send the same
// batch again.
void TCentralStore::Send(const TCentralBatch& batch)
{
    // An empty batch does not move last_sync either.
    if (batch.Empty())
        return;
    pg::TTransaction transaction(connection_);
    // The schema may have moved on since the connection was made.
    if (const int version = CentralVersion(connection_); version != CentralSchemaVersion)
        throw THistoryError(std::make_error_code(std::errc::not_supported),
                            "The central store's schema is version " + std::to_string(version) + ", not " +
                                std::to_string(CentralSchemaVersion) + "; nothing is sent to it");
    // The time is the database server's, and becomes visible only together with the batch.
    connection_.Query(
        "INSERT INTO sites (site, last_sync) VALUES ($1, extract(epoch FROM now())::bigint) "
        "ON CONFLICT (site) DO UPDATE SET last_sync = excluded.last_sync",
        {site_});
    // A full batch must hold all of the site's IPv6 addresses and links, as the old ones go first.
    // The other tables keep their rows, and the upserts merge into them.
    if (batch.All) {
        connection_.Query("DELETE FROM addresses6 WHERE site = $1", {site_});
        connection_.Query("DELETE FROM links WHERE site = $1", {site_});
    }
    // EOutboxTable counts from 1 and the arrays from 0.
    const auto& addresses = batch.Deletes[static_cast<std::size_t>(EOutboxTable::Addresses6) - 1];
    // Deletes come before the upserts, so a key that is in both ends up present.
    SendRows(connection_, DeleteAddress6, site_, addresses);
    const auto& links = batch.Deletes[static_cast<std::size_t>(EOutboxTable::Links) - 1];
    SendRows(connection_, DeleteLink, site_, links);
    for (std::size_t table = 0; table < OutboxTables; ++table) {
        const TCentralRows& rows = batch.Upserts[table];
        if (rows.empty())
            continue;
        // A site's first sync fills its empty tables by COPY, much faster than upserts.
        const TCopy& copy = Copies()[table];
        // COPY has no conflict handling: one row whose key is taken would fail the whole batch. So
        // it is used only where the site has no rows in the table, which the deletes above bring
        // about for addresses6 and links.
        if (batch.All &&
            connection_
                    .Query((std::string("SELECT EXISTS (SELECT 1 FROM ") + copy.Table + " WHERE site = $1)").c_str(),
                           {site_})
                    .Text(0, 0) == "f")
            CopyRows(connection_, copy, site_, rows);
        else
            SendRows(connection_, Upserts[table], site_, rows);
    }
    transaction.Commit();
}

}  // namespace brellion
