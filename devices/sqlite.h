#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "historyerror.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brellion::sqlite {

// An open SQLite database. Every failure raises a THistoryError with SQLite's message and the
// file's name: EBUSY when another connection holds the write lock past the busy timeout, EROFS for
// a write to a read-only connection, EBADMSG for a file that is no database or a damaged one.
class TDatabase final {
public:
    // flags as for sqlite3_open_v2 (SQLITE_OPEN_READONLY, or READWRITE with or without CREATE).
    TDatabase(std::filesystem::path path, int flags);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Runs statements that return no rows.
    void Execute(const char* sql);
    // The first column of the first row the statement returns, or nothing without a row.
    std::optional<std::int64_t> Integer(const char* sql);
    std::optional<std::string> Text(const char* sql);

    // Raises the error for the result code unless it means success.
    void Check(int code) const;
    THistoryError Error(int code) const;

    sqlite3* Handle() const { return db_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

// A prepared statement, bound and stepped as often as needed; its parameters count from 1, its
// columns from 0.
class TStatement final {
public:
    TStatement(TDatabase& db, std::string_view sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    void Bind(int index, std::int64_t value);
    void Bind(int index, std::string_view value);
    void Bind(int index, std::optional<std::int64_t> value);
    // True while it yields a row; at the end it is reset for the next use.
    bool Step();
    // Binds the values to the parameters in order and runs the statement to its end, as for one
    // row of an insert.
    template <class... Values>
    void Run(const Values&... values)
    {
        int index = 0;
        (Bind(++index, values), ...);
        while (Step()) {
        }
    }

    std::int64_t Integer(int column) const;
    std::optional<std::int64_t> OptionalInteger(int column) const;
    std::string Text(int column) const;

    sqlite3_stmt* Handle() const { return statement_; }

private:
    TDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// A write transaction, begun at once (BEGIN IMMEDIATE) so that waiting for another writer happens
// at its start, with nothing changed yet; rolled back unless committed.
class TTransaction final {
public:
    explicit TTransaction(TDatabase& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();

private:
    TDatabase& db_;
    bool open_ = true;
};

}  // namespace brellion::sqlite
