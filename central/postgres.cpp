#include "postgres.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>

namespace brellion::pg {
namespace {

using TClock = std::chrono::steady_clock;

std::error_code Code(std::errc code)
{
    return std::make_error_code(code);
}

// Option lists are allocated by libpq and have to be released by PQconninfoFree, not by delete.
struct TOptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// Drops the line end libpq puts after its messages, so they can stand inside a longer one; null
// gives an empty string.
std::string Trimmed(const char* text)
{
    std::string result = text != nullptr ? text : "";
    while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

// The connection's resolved option, empty where it has none.
std::string Option(pg_conn* conn, const char* keyword)
{
    const std::unique_ptr<PQconninfoOption, TOptionsFree> options(PQconninfo(conn));
    for (const PQconninfoOption* option = options.get(); option != nullptr && option->keyword != nullptr; ++option)
        if (std::strcmp(option->keyword, keyword) == 0 && option->val != nullptr)
            return option->val;
    return {};
}

// The connection's connect_timeout in seconds, as libpq reads it: none or 0 waits for ever, and less
// than 2 means 2.
std::chrono::seconds ConnectTimeout(pg_conn* conn)
{
    const int seconds = std::atoi(Option(conn, "connect_timeout").c_str());
    return std::chrono::seconds(seconds <= 0 ? std::numeric_limits<int>::max() / 2 : std::max(seconds, 2));
}

// The statement_timeout's margin for the way back, so that the server's own cancel comes first.
constexpr std::chrono::milliseconds AnswerMargin{2000};

// What each connection string gives up of the server's check, told once in the program's life.
void Warn(const std::string& conninfo)
{
    const std::string warning = TLSWarning(conninfo);
    static std::mutex mutex;
    static std::set<std::string> told;
    const std::lock_guard lock(mutex);
    if (!warning.empty() && told.insert(conninfo).second)
        std::fprintf(stderr, "brellion: warning: central store (%s): %s\n", DescribeConnection(conninfo).c_str(),
                     warning.c_str());
}

}  // namespace

TResult::~TResult()
{
    PQclear(result_);
}

int TResult::Status() const
{
    return PQresultStatus(result_);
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

TConnection::TConnection(const std::string& conninfo, std::stop_token stop) : stop_(std::move(stop))
{
    CheckConnectionString(conninfo);
    Warn(conninfo);
    const TConnectParameters parameters = ConnectParameters(conninfo);
    std::vector<const char*> keywords, values;
    for (std::size_t i = 0; i < parameters.Keywords.size(); ++i) {
        keywords.push_back(parameters.Keywords[i].c_str());
        values.push_back(parameters.Values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (conn_ == nullptr)
        throw THistoryError(Code(std::errc::not_enough_memory), "Out of memory connecting to the central store");
    try {
        // A password from PGPASSWORD or a service file, which a connection without certain TLS must not hold.
        if (!CertainTLS(Option(conn_, "sslmode"), Option(conn_, "host"), Option(conn_, "hostaddr")) &&
            Option(conn_, "require_auth").empty() && *PQpass(conn_) != '\0')
            throw THistoryError(Code(std::errc::permission_denied),
                                "a password from PGPASSWORD or a service file is never sent without TLS");
        const TClock::time_point deadline = TClock::now() + ConnectTimeout(conn_);
        Connect(deadline);
        if (PQstatus(conn_) != CONNECTION_OK) {
            if (parameters.Withheld && PQconnectionNeedsPassword(conn_))
                throw THistoryError(Code(std::errc::permission_denied),
                                    "the server asks for a password, which is never sent without TLS: connect "
                                    "over TCP with sslmode=require or stronger, or let the server know the "
                                    "user without one");
            std::string text = Trimmed(PQerrorMessage(conn_));
            if (text.ends_with("certificate verify failed"))
                text +=
                    "; the server's certificate is signed by no authority trusted here: the system's, or the "
                    "one sslrootcert names in central/url";
            throw THistoryError(Code(std::errc::connection_refused), text);
        }
        if (PQsetnonblocking(conn_, 1) != 0)
            throw THistoryError(Code(std::errc::io_error), Trimmed(PQerrorMessage(conn_)));
        answer_ = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        Execute("SET client_min_messages = warning");
        const std::chrono::milliseconds timeout{
            Query("SELECT setting FROM pg_settings WHERE name = 'statement_timeout'").Integer(0, 0)};
        answer_ = timeout.count() > 0 ? timeout + AnswerMargin : std::chrono::milliseconds(0);
    } catch (const THistoryError& error) {
        PQfinish(conn_);
        throw THistoryError(error.Code(), "Cannot connect to the central store (" + DescribeConnection(conninfo) +
                                              "): " + error.what());
    }
}

void TConnection::Connect(TClock::time_point deadline)
{
    // The asynchronous connection leaves its timeout to its caller.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn_) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (Await(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline) == 0)
            throw THistoryError(Code(std::errc::timed_out), "timeout expired");
        state = PQconnectPoll(conn_);
    }
}

short TConnection::Await(short events, TClock::time_point deadline)
{
    pollfd socket{PQsocket(conn_), events, 0};
    while (true) {
        if (stop_.stop_requested()) {
            // Whatever was under way on it is lost.
            ::shutdown(PQsocket(conn_), SHUT_RDWR);
            throw THistoryError(Code(std::errc::operation_canceled), "stopped");
        }
        if (TClock::now() >= deadline)
            return 0;
        const int ready = ::poll(&socket, 1, 100);
        if (ready > 0)
            return socket.revents;
        if (ready < 0 && errno != EINTR)
            throw THistoryError(std::error_code(errno, std::generic_category()), "poll");
    }
}

void TConnection::Answer(short events, std::chrono::milliseconds wait)
{
    const TClock::time_point deadline = wait.count() > 0 ? TClock::now() + wait : TClock::time_point::max();
    if (Await(events, deadline) != 0)
        return;
    ::shutdown(PQsocket(conn_), SHUT_RDWR);
    throw THistoryError(Code(std::errc::timed_out),
                        "The central store gave no answer in " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s");
}

void TConnection::Flush(std::string_view what, std::chrono::milliseconds wait)
{
    while (true) {
        const int left = PQflush(conn_);
        if (left == 0)
            return;
        if (left < 0)
            throw Error(what);
        // The server may be waiting for its answers to be read before it reads on.
        Answer(POLLIN | POLLOUT, wait);
        if (PQconsumeInput(conn_) == 0)
            throw Error(what);
    }
}

TResult TConnection::Finish(std::string_view what, std::chrono::milliseconds wait)
{
    Flush(what, wait);
    TResult result(nullptr);
    bool failed = false;
    while (true) {
        while (PQisBusy(conn_) != 0) {
            Answer(POLLIN, wait);
            if (PQconsumeInput(conn_) == 0)
                throw Error(what);
        }
        pg_result* next = PQgetResult(conn_);
        if (next == nullptr)
            break;
        const ExecStatusType status = PQresultStatus(next);
        if (!failed)
            result = TResult(next);
        else
            PQclear(next);
        failed = failed || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN);
        if (status == PGRES_COPY_IN)
            break;
    }
    if (result.Status() != PGRES_COMMAND_OK && result.Status() != PGRES_TUPLES_OK && result.Status() != PGRES_COPY_IN)
        throw Error(what);
    return result;
}

TConnection::~TConnection()
{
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

void TConnection::Execute(const char* sql)
{
    if (PQsendQuery(conn_, sql) != 1)
        throw Error("failed a statement");
    Finish("failed a statement", answer_);
}

TResult TConnection::Query(const char* sql, const TParams& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    if (PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0) !=
        1)
        throw Error("failed a statement");
    return Finish("failed a statement", answer_);
}

void TConnection::Ping(std::chrono::milliseconds wait)
{
    if (PQsendQuery(conn_, "SELECT 1") != 1)
        throw Error("failed a statement");
    Finish("failed a statement", wait);
}

void TConnection::Copy(const char* sql, std::string_view data)
{
    if (PQsendQuery(conn_, sql) != 1 || Finish("refused a copy", answer_).Status() != PGRES_COPY_IN)
        throw Error("refused a copy");
    constexpr std::size_t Chunk = 1 << 20;
    for (std::size_t at = 0; at < data.size();) {
        const std::string_view part = data.substr(at, Chunk);
        const int queued = PQputCopyData(conn_, part.data(), static_cast<int>(part.size()));
        if (queued < 0)
            throw Error("failed a copy");
        Flush("failed a copy", answer_);
        if (queued == 1)
            at += part.size();
    }
    while (true) {
        const int queued = PQputCopyEnd(conn_, nullptr);
        if (queued < 0)
            throw Error("failed a copy");
        if (queued == 1)
            break;
        Flush("failed a copy", answer_);
    }
    Finish("failed a copy", answer_);
}

TTransaction::TTransaction(TConnection& connection) : connection_(connection)
{
    connection_.Execute("BEGIN");
}

TTransaction::~TTransaction()
{
    if (!open_)
        return;
    try {
        connection_.Execute("ROLLBACK");
    } catch (const THistoryError&) {
        // The server forgets what the lost connection began.
    }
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
