#include "storerecovery.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storeparts.h"

namespace brellion {
namespace {

// A table to carry over and the integer column its rows are kept in order of.
struct TCarried {
    const char* Table;
    const char* Key;
};

constexpr TCarried Carried[] = {
    {"devices", "mac"},    {"sightings", "mac"},  {"presence", "mac"}, {"events", "id"},
    {"addresses6", "mac"}, {"auto_names", "mac"}, {"links", "mac"},    {"signals", "mac"},
};

using TStep = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

TStep Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return {statement, &sqlite3_finalize};
}

// A file URI that opens the file without its log and without locks, so nothing beside it is made.
std::string ImmutableURI(const std::filesystem::path& path)
{
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) != 0 || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
}

class TTableCopy final {
public:
    TTableCopy(sqlite3* from, sqlite3* to, const TCarried& table) : from_(from), table_(table)
    {
        std::string columns;
        std::string values;
        for (TStep info = Prepare(to, std::string("PRAGMA table_info(") + table.Table + ")");
             info && sqlite3_step(info.get()) == SQLITE_ROW;) {
            columns += std::string(columns.empty() ? "" : ", ") +
                       reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            values += values.empty() ? "?" : ", ?";
            ++width_;
        }
        columns_ = columns;
        insert_ = Prepare(
            to, std::string("INSERT OR IGNORE INTO ") + table.Table + " (" + columns + ") VALUES (" + values + ")");
    }

    // Reads forward from the first key; where a read fails, seeks ever further ahead until one
    // lands past the damage, then reads back from there towards it.
    void Run()
    {
        if (!insert_)
            return;
        TRead read = Copy(Forward(std::numeric_limits<std::int64_t>::min()));
        std::int64_t last = read.Last.value_or(-1);
        while (!read.Finished && !missing_) {
            std::int64_t from = last;
            read = {};
            for (std::int64_t gap = 1; !read.Last && !read.Finished; gap *= 2) {
                if (gap > std::numeric_limits<std::int64_t>::max() / 2 ||
                    last > std::numeric_limits<std::int64_t>::max() - gap)
                    return;
                from = last + gap;
                read = Copy(Forward(from));
            }
            Copy(Backward(from, last));
            // A key the damage turned into text would read as no step forward.
            if (read.Last && *read.Last <= last)
                return;
            last = read.Last.value_or(last);
        }
    }

private:
    // The last key a read copied, if any, and whether it reached the end of what it asked for.
    struct TRead {
        std::optional<std::int64_t> Last;
        bool Finished = false;
    };

    TStep Forward(std::int64_t from)
    {
        TStep read = Select(std::string(table_.Key) + " >= ?1 ORDER BY " + table_.Key);
        if (read)
            sqlite3_bind_int64(read.get(), 1, from);
        return read;
    }

    // The rows between the two keys, from the later one back.
    TStep Backward(std::int64_t before, std::int64_t after)
    {
        const std::string key = table_.Key;
        TStep read = Select(key + " < ?1 AND " + key + " > ?2 ORDER BY " + key + " DESC");
        if (read) {
            sqlite3_bind_int64(read.get(), 1, before);
            sqlite3_bind_int64(read.get(), 2, after);
        }
        return read;
    }

    TStep Select(const std::string& where)
    {
        TStep read = Prepare(
            from_, std::string("SELECT ") + table_.Key + ", " + columns_ + " FROM " + table_.Table + " WHERE " + where);
        // A table the damaged store's version did not have, or a schema it no longer reads.
        missing_ = missing_ || !read;
        return read;
    }

    // Copies the rows the read yields until it ends or fails.
    TRead Copy(TStep read)
    {
        TRead copied;
        if (!read) {
            copied.Finished = true;
            return copied;
        }
        for (;;) {
            const int result = sqlite3_step(read.get());
            if (result != SQLITE_ROW) {
                copied.Finished = result == SQLITE_DONE;
                return copied;
            }
            copied.Last = sqlite3_column_int64(read.get(), 0);
            for (int i = 0; i < width_; ++i)
                sqlite3_bind_value(insert_.get(), i + 1, sqlite3_column_value(read.get(), i + 1));
            // A row the damage made nonsense of is left out.
            sqlite3_step(insert_.get());
            sqlite3_reset(insert_.get());
        }
    }

    sqlite3* from_;
    TCarried table_;
    std::string columns_;
    int width_ = 0;
    TStep insert_{nullptr, &sqlite3_finalize};
    bool missing_ = false;
};

}  // namespace

TRecovered RecoverStore(sqlite::TDatabase& fresh, const std::filesystem::path& damaged)
{
    std::unique_ptr<sqlite::TDatabase> old;
    try {
        old = std::make_unique<sqlite::TDatabase>(ImmutableURI(damaged), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        // Reads a schema whose other tables' pages are gone, which the file, opened to read only, keeps.
        old->Execute("PRAGMA writable_schema = ON");
    } catch (const THistoryError&) {
        return {};
    }
    storeparts::TDurable durable(fresh);
    sqlite::TTransaction transaction(fresh);
    for (const TCarried& table : Carried)
        TTableCopy(old->Handle(), fresh.Handle(), table).Run();
    // Its identity stays, so that a central store takes the events that came over as its own.
    if (TStep identity = Prepare(old->Handle(), "SELECT id FROM identity");
        identity && sqlite3_step(identity.get()) == SQLITE_ROW &&
        sqlite3_column_type(identity.get(), 0) == SQLITE_TEXT) {
        sqlite::TStatement keep(fresh, "UPDATE identity SET id = ?1");
        keep.Run(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(identity.get(), 0))));
    }
    TRecovered recovered;
    recovered.Names = fresh.Integer("SELECT COUNT(*) FROM devices WHERE name <> ''").value_or(0);
    recovered.Notes = fresh.Integer("SELECT COUNT(*) FROM devices WHERE note <> ''").value_or(0);
    recovered.Sightings = fresh.Integer("SELECT COUNT(*) FROM sightings").value_or(0);
    transaction.Commit();
    return recovered;
}

}  // namespace brellion
