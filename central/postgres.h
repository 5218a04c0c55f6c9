#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "historyerror.h"

struct pg_conn;
struct pg_result;

namespace brellion::pg {

// A statement's parameters as text, NULL where empty; never part of the statement's text.
using TParams = std::vector<std::optional<std::string>>;

// A statement's rows, as text.
class TResult final {
public:
    explicit TResult(pg_result* result) : result_(result) {}
    ~TResult();
    TResult(TResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    TResult& operator=(TResult&&) = delete;
    TResult(const TResult&) = delete;

    int Rows() const;
    int Columns() const;
    bool Null(int row, int column) const;
    std::string Text(int row, int column) const;
    std::int64_t Integer(int row, int column) const;

private:
    pg_result* result_ = nullptr;
};

// The connection string the settings give, checked: it must not carry a password, which belongs in
// ~/.pgpass or PGPASSFILE. Raises a THistoryError (EINVAL) that never repeats the string.
void CheckConnectionString(const std::string& conninfo);

// What to show of a connection string: the host, port and database, nothing else.
std::string DescribeConnection(const std::string& conninfo);

// A connection to PostgreSQL. Every failure raises a THistoryError with the server's message:
// ECONNREFUSED when the server cannot be reached or the connection broke, EIO for a failed statement.
class TConnection final {
public:
    // Waits at most connect_timeout seconds (5 unless the string says otherwise). Once stop is
    // asked, the connection is given up or cut, so that whatever waits on the server returns with
    // an error.
    explicit TConnection(const std::string& conninfo, std::stop_token stop = {});
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Runs statements without parameters, such as the schema's.
    void Execute(const char* sql);
    // One statement with $1, $2, ... bound to params.
    TResult Query(const char* sql, const TParams& params = {});
    // Sends rows in COPY's text format to a "COPY ... FROM STDIN" statement.
    void Copy(const char* sql, std::string_view data);

    pg_conn* Handle() const { return conn_; }

private:
    void Connect(const std::stop_token& stop);
    THistoryError Error(std::string_view what) const;
    TResult Checked(pg_result* result, std::string_view what);

    pg_conn* conn_ = nullptr;
    std::optional<std::stop_callback<std::function<void()>>> cut_;
};

// A transaction, rolled back unless committed.
class TTransaction final {
public:
    explicit TTransaction(TConnection& connection);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();

private:
    TConnection& connection_;
    bool open_ = true;
};

// A PostgreSQL array literal of the values, for unnest($n::text[]) and the like.
std::string ArrayLiteral(const std::vector<std::optional<std::string>>& values);

}  // namespace brellion::pg
