#include "sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <system_error>
#include <unistd.h>

namespace brellion::sqlite {
namespace {

std::error_code CodeOf(int result, int systemError)
{
    // Masks an extended code down to its primary one: SQLITE_IOERR_READ is 266, and 266 & 0xFF is
    // 10, SQLITE_IOERR. Unmasked, the extended codes would all end in the default.
    switch (result & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case SQLITE_READONLY:
        return std::make_error_code(std::errc::read_only_file_system);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return std::make_error_code(std::errc::bad_message);
    case SQLITE_FULL:
        return make_error_code(IOCode::DiskFull);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return make_error_code(IOCode::AccessDenied);
    case SQLITE_NOMEM:
        return std::make_error_code(std::errc::not_enough_memory);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        if (systemError != 0)
            return IOErrorFromErrno(systemError).Code();
        break;
    default:
        break;
    }
    return std::make_error_code(std::errc::io_error);
}

}  // namespace

TDatabase::TDatabase(std::filesystem::path path, int flags) : path_(std::move(path))
{
    // The user's alone (SQLite's default is 0644 less the umask); its -wal and -shm take its mode.
    if ((flags & SQLITE_OPEN_CREATE) != 0)
        if (const int fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
    const int result = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        const THistoryError error = Error(result);
        sqlite3_close_v2(db_);
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
}

TDatabase::~TDatabase()
{
    sqlite3_close_v2(db_);
}

THistoryError TDatabase::Error(int code) const
{
    const std::error_code errorCode = CodeOf(code, db_ != nullptr ? sqlite3_system_errno(db_) : 0);
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    std::string text;
    if (errorCode == std::errc::device_or_resource_busy)
        text = "The device store is busy: another program is writing to it";
    else if (errorCode == std::errc::bad_message)
        text = "The device store is damaged: " + message;
    else
        text = "The device store failed: " + message;
    return NamingTheFile(THistoryError(errorCode, text), path_);
}

void TDatabase::Check(int code) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw Error(code);
}

void TDatabase::Execute(const char* sql)
{
    Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

std::optional<std::int64_t> TDatabase::Integer(const char* sql)
{
    TStatement statement(*this, sql);
    std::optional<std::int64_t> value;
    // Later rows are stepped over so that the statement runs to its end and an error in them still
    // raises. A NULL in the first row gives 0, not an empty optional.
    if (statement.Step()) {
        value = statement.Integer(0);
        while (statement.Step()) {
        }
    }
    return value;
}

std::optional<std::string> TDatabase::Text(const char* sql)
{
    TStatement statement(*this, sql);
    std::optional<std::string> value;
    if (statement.Step()) {
        value = statement.Text(0);
        while (statement.Step()) {
        }
    }
    return value;
}

TStatement::TStatement(TDatabase& db, std::string_view sql) : db_(db)
{
    // The length is passed along, so the text needs no closing zero. Only the first statement in
    // it is compiled.
    db_.Check(sqlite3_prepare_v3(db_.Handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                 &statement_, nullptr));
}

TStatement::~TStatement()
{
    sqlite3_finalize(statement_);
}

void TStatement::Bind(int index, std::int64_t value)
{
    db_.Check(sqlite3_bind_int64(statement_, index, value));
}

void TStatement::Bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT has SQLite copy the text at once, so the view may end before the statement
    // is stepped.
    db_.Check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TStatement::Bind(int index, std::optional<std::int64_t> value)
{
    if (value)
        Bind(index, *value);
    else
        db_.Check(sqlite3_bind_null(statement_, index));
}

bool TStatement::Step()
{
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE) {
        sqlite3_reset(statement_);
        return false;
    }
    const THistoryError error = db_.Error(result);
    sqlite3_reset(statement_);
    throw error;
}

std::int64_t TStatement::Integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> TStatement::OptionalInteger(int column) const
{
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return Integer(column);
}

std::string TStatement::Text(int column) const
{
    // Must come before the byte count: this call may convert the value to UTF-8, and the count is
    // then that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                           : std::string();
}

TTransaction::TTransaction(TDatabase& db) : db_(db)
{
    db_.Execute("BEGIN IMMEDIATE");
}

TTransaction::~TTransaction()
{
    // The result is dropped because a destructor must not throw, as Execute could.
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TTransaction::Commit()
{
    db_.Execute("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    open_ = false;
}

}  // namespace brellion::sqlite
