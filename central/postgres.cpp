/*
 * Wraps libpq so that the central store's code deals in owned results and THistoryError. A
 * TConnection checks its string, connects by polling so that a stop or a deadline can end the
 * wait, and from then on a stop request shuts the socket under any blocked call. Execute, Query
 * and Copy pass what libpq returns through Checked, which takes ownership and raises on failure.
 * Values travel as text both ways, and a TTransaction rolls back unless Commit succeeded.
 */
#include "postgres.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <sys/socket.h>

namespace brellion::pg {
namespace {

std::error_code Code(std::errc code)
{
    return std::make_error_code(code);
}

// Option lists are allocated by libpq and have to be released by PQconninfoFree, not by delete.
struct TOptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// Splits the string into libpq's options without connecting. The result is never null, and options
// the string does not set have a null val; defaults and the environment are not filled in.
std::unique_ptr<PQconninfoOption, TOptionsFree> Parse(const std::string& conninfo)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, TOptionsFree> options(PQconninfoParse(conninfo.c_str(), &error));
    if (!options) {
        // libpq's message names the fault, not the value.
        std::string text = error != nullptr ? error : "out of memory";
        // The message is libpq's to free, so it is copied into text first.
        PQfreemem(error);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        throw THistoryError(Code(std::errc::invalid_argument),
                            "The central store's connection string is invalid: " + text);
    }
    return options;
}

// Drops the line end libpq puts after its messages, so they can stand inside a longer one; null
// gives an empty string.
std::string Trimmed(const char* text)
{
    std::string result = text != nullptr ? text : "";
    while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

// The connection's connect_timeout in seconds: the string's, the environment's or the default given.
int ConnectTimeout(pg_conn* conn)
{
    // Asks the connection for the values in force, not the string. The list is null when memory
    // runs out, which the loop allows for.
    const std::unique_ptr<PQconninfoOption, TOptionsFree> options(PQconninfo(conn));
    for (const PQconninfoOption* option = options.get(); option != nullptr && option->keyword != nullptr; ++option)
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr) {
            // 0, a negative number or text that is no number gives about 34 years, 1 gives 2, and
            // 10 stays 10.
            const int seconds = std::atoi(option->val);
            // libpq's own reading: none or 0 waits for ever, and less than 2 means 2.
            return seconds <= 0 ? std::numeric_limits<int>::max() / 2 : std::max(seconds, 2);
        }
    // Reached when libpq gives no list or no value; the same 5 seconds the constructor passes.
    return 5;
}

}  // namespace

TResult::~TResult()
{
    PQclear(result_);
}

int TResult::Rows() const
{
    return PQntuples(result_);
}

int TResult::Columns() const
{
    return PQnfields(result_);
}

bool TResult::Null(int row, int column) const
{
    return PQgetisnull(result_, row, column) != 0;
}

// Takes the length from libpq, so zero bytes inside the value survive. NULL reads as an empty
// string; only Null tells the two apart.
std::string TResult::Text(int row, int column) const
{
    return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

// Expects a column that holds an integer: std::stoll raises its own exception, not a
// THistoryError, on the empty text of a NULL.
std::int64_t TResult::Integer(int row, int column) const
{
    return std::stoll(Text(row, column));
}

// Raises for a string that cannot be parsed or that sets a password; an empty password= passes.
// The constructor calls it before any connection is begun.
void CheckConnectionString(const std::string& conninfo)
{
    const auto options = Parse(conninfo);
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr && *option->val != '\0')
            throw THistoryError(Code(std::errc::invalid_argument),
                                "The central store's connection string carries a password; keep it in ~/.pgpass "
                                "or the file PGPASSFILE names instead");
}

// Names the connection for messages from host, port and dbname alone, so no other setting of the
// string shows up in them. "host=db1 dbname=net" gives "database net on db1"; without a dbname it
// says "database (default)".
std::string DescribeConnection(const std::string& conninfo)
{
    const auto options = Parse(conninfo);
    std::string host, port, dbname;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        const std::string value = option->val != nullptr ? option->val : "";
        if (std::strcmp(option->keyword, "host") == 0)
            host = value;
        else if (std::strcmp(option->keyword, "port") == 0)
            port = value;
        else if (std::strcmp(option->keyword, "dbname") == 0)
            dbname = value;
    }
    std::string text = "database " + (dbname.empty() ? std::string("(default)") : dbname);
    if (!host.empty())
        text += " on " + host;
    if (!port.empty())
        text += " port " + port;
    return text;
}

TConnection::TConnection(const std::string& conninfo, std::stop_token stop)
{
    CheckConnectionString(conninfo);
    // Later keywords win, so the string's own timeout overrides the default before it.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "brellion", conninfo.c_str(), nullptr};
    // The 1 makes libpq expand the dbname value as a whole connection string; with 0 it would be
    // taken for a database's name.
    conn_ = PQconnectStartParams(keywords, values, 1);
    if (conn_ == nullptr)
        throw THistoryError(Code(std::errc::not_enough_memory), "Out of memory connecting to the central store");
    try {
        Connect(stop);
    } catch (const THistoryError& error) {
        // A constructor that raises gets no destructor call, so the connection is released here.
        // The message is built anew with the target named, and the error code is kept.
        PQfinish(conn_);
        throw THistoryError(error.Code(), "Cannot connect to the central store (" + DescribeConnection(conninfo) +
                                              "): " + error.what());
    }
    // A call blocked on a server that stopped answering returns once the connection is cut.
    cut_.emplace(std::move(stop), [this] { ::shutdown(PQsocket(conn_), SHUT_RDWR); });
    // If the stop was asked before the callback above was registered, the callback has run at once
    // and this statement fails on the closed socket.
    try {
        Execute("SET client_min_messages = warning");
    } catch (...) {
        // The callback uses conn_, so it has to be gone before PQfinish frees the connection.
        cut_.reset();
        PQfinish(conn_);
        throw;
    }
}

// Drives libpq's asynchronous connect until it succeeds, fails, is stopped or passes the deadline.
// Raises without releasing conn_, which the constructor does.
void TConnection::Connect(const std::stop_token& stop)
{
    // The asynchronous connection leaves its timeout to its caller.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ConnectTimeout(conn_));
    // libpq asks its caller to begin as if the last poll had said writing.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn_) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // Built anew each round, since PQconnectPoll may move to another socket, as when it tries
        // the next address of a host.
        pollfd socket{PQsocket(conn_), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        while (true) {
            if (stop.stop_requested())
                throw THistoryError(Code(std::errc::operation_canceled), "stopped");
            if (std::chrono::steady_clock::now() >= deadline)
                throw THistoryError(Code(std::errc::timed_out), "timeout expired");
            // Waits in slices of 100 ms, so a stop or the deadline is noticed within about that
            // time. A slice that runs out or is broken by a signal just goes round again.
            const int ready = ::poll(&socket, 1, 100);
            if (ready > 0)
                break;
            if (ready < 0 && errno != EINTR)
                throw THistoryError(std::error_code(errno, std::generic_category()), "poll");
        }
        state = PQconnectPoll(conn_);
    }
    if (PQstatus(conn_) != CONNECTION_OK)
        throw THistoryError(Code(std::errc::connection_refused), Trimmed(PQerrorMessage(conn_)));
}

TConnection::~TConnection()
{
    // The cut may be under way; it ends before the socket goes.
    cut_.reset();
    PQfinish(conn_);
}

THistoryError TConnection::Error(std::string_view what) const
{
    // Tells a lost connection (connection_refused) from a statement the server turned down
    // (io_error), so callers can treat the two differently.
    const bool lost = PQstatus(conn_) != CONNECTION_OK;
    return THistoryError(Code(lost ? std::errc::connection_refused : std::errc::io_error),
                         "The central store " + std::string(what) + ": " + Trimmed(PQerrorMessage(conn_)));
}

TResult TConnection::Checked(pg_result* raw, std::string_view what)
{
    // Taken over before the status is looked at, so the result is freed even when an error is
    // raised. A null result, as when memory runs out, has a failed status and raises too.
    TResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
        throw Error(what);
    return result;
}

void TConnection::Execute(const char* sql)
{
    Checked(PQexec(conn_, sql), "failed a statement");
}

// Fills $1, $2 and so on from params, with nothing sent as NULL. The server infers the parameter
// types, and the final 0 asks for text results, which is what TResult reads. The pointers reach
// into params, which outlives the call.
TResult TConnection::Query(const char* sql, const TParams& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    return Checked(
        PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
        "failed a statement");
}

// Runs a COPY ... FROM STDIN and feeds it data, which must already be in the format sql names.
// Empty data sends no chunk but still ends the copy properly.
void TConnection::Copy(const char* sql, std::string_view data)
{
    Checked(PQexec(conn_, sql), "refused a copy");
    // PQputCopyData takes its length as an int, so the data goes in pieces of 1 MiB: 2.5 MiB makes
    // three. A piece may end in the middle of a row, as the server joins them.
    constexpr std::size_t Chunk = 1 << 20;
    for (std::size_t at = 0; at < data.size(); at += Chunk) {
        const std::string_view part = data.substr(at, Chunk);
        if (PQputCopyData(conn_, part.data(), static_cast<int>(part.size())) != 1)
            throw Error("failed a copy");
    }
    if (PQputCopyEnd(conn_, nullptr) != 1)
        throw Error("failed a copy");
    // Only now does the server report on the rows; one it rejects raises here and not while
    // sending.
    Checked(PQgetResult(conn_), "failed a copy");
    // libpq accepts no further command until PQgetResult has returned null.
    while (pg_result* rest = PQgetResult(conn_))
        PQclear(rest);
}

TTransaction::TTransaction(TConnection& connection) : connection_(connection)
{
    connection_.Execute("BEGIN");
}

TTransaction::~TTransaction()
{
    // Bypasses Execute, which would raise; a rollback that fails, as on a lost connection, is
    // ignored.
    if (open_)
        PQclear(PQexec(connection_.Handle(), "ROLLBACK"));
}

void TTransaction::Commit()
{
    connection_.Execute("COMMIT");
    // Comes after the COMMIT, so that one that raises still leads to the rollback.
    open_ = false;
}

// Writes the values as a PostgreSQL array literal. Each present value is quoted, so commas,
// braces, empty strings and the word NULL stay plain text, while a missing one becomes a bare
// NULL. The values a"b and nothing give {"a\"b",NULL}; no values give {}.
std::string ArrayLiteral(const std::vector<std::optional<std::string>>& values)
{
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        if (!values[i]) {
            text += "NULL";
            continue;
        }
        text += '"';
        for (const char c : *values[i]) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    text += '}';
    return text;
}

}  // namespace brellion::pg
