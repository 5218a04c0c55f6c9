#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectionstring.h"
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
    TResult& operator=(TResult&& other) noexcept
    {
        std::swap(result_, other.result_);
        return *this;
    }
    TResult(const TResult&) = delete;

    // libpq's ExecStatusType.
    int Status() const;
    int Rows() const;
    int Columns() const;
    bool Null(int row, int column) const;
    std::string Text(int row, int column) const;
    std::int64_t Integer(int row, int column) const;

private:
    pg_result* result_ = nullptr;
};

// A connection to PostgreSQL, made as ConnectParameters says. Every failure raises a THistoryError
// with the server's message: ECONNREFUSED when the server cannot be reached or the connection broke,
// ETIMEDOUT when it stopped answering, EIO for a failed statement.
class TConnection final {
public:
    // Waits at most connect_timeout seconds (5 unless the string says otherwise), and for a statement
    // 2 s longer than its statement_timeout (10 s unless the string says otherwise) before the server
    // counts as gone. Once stop is asked, whatever waits on the server returns with an error.
    explicit TConnection(const std::string& conninfo, std::stop_token stop = {});
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Runs statements without parameters, such as the schema's.
    void Execute(const char* sql);
    // One statement with $1, $2, ... bound to params.
    TResult Query(const char* sql, const TParams& params = {});
    // Whether the server still answers, within the time given rather than the statements'.
    void Ping(std::chrono::milliseconds wait);
    // Sends rows in COPY's text format to a "COPY ... FROM STDIN" statement.
    void Copy(const char* sql, std::string_view data);

private:
    void Connect(std::chrono::steady_clock::time_point deadline);
    // Waits for the events on the socket until the deadline; the events that came, none at the deadline.
    short Await(short events, std::chrono::steady_clock::time_point deadline);
    // Waits for the events for at most the time given (zero for ever), then gives the server up.
    void Answer(short events, std::chrono::milliseconds wait);
    void Flush(std::string_view what, std::chrono::milliseconds wait);
    // The last result of what was sent, or its first failure; at a COPY, its start.
    TResult Finish(std::string_view what, std::chrono::milliseconds wait);
    THistoryError Error(std::string_view what) const;

    pg_conn* conn_ = nullptr;
    std::stop_token stop_;
    // How long a statement may leave the server silent; zero for ever.
    std::chrono::milliseconds answer_{0};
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
