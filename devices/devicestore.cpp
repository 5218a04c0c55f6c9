#include "devicestore.h"

#include "historyerror.h"
#include "keepaside.h"
#include "storeparts.h"
#include "storerecovery.h"

namespace brellion {

using storeparts::Exists;
using storeparts::Migrations;
using storeparts::TDurable;

namespace {

// How long a write waits for another writer before it gives up.
constexpr int BusyTimeoutMilliseconds = 1000;

// What SQLite or the quick check found wrong with the file.
struct TDamaged {
    std::string Reason;
};

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

std::string Counted(std::int64_t count, const std::string& thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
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
    std::string reason;
    std::filesystem::path kept;
    try {
        OpenForWriting();
        return;
    } catch (const TDamaged& damaged) {
        db_.reset();
        reason = damaged.Reason;
        try {
            kept = KeepAside(path_, "damaged", {"-wal", "-shm"});
        } catch (const THistoryError& error) {
            throw NamingTheFile(
                THistoryError(error.Code(), "The device store " + Quoted(path_) + " is damaged (" + reason +
                                                ") and could not be kept aside: " + error.what()),
                path_);
        }
    }
    try {
        OpenForWriting();
    } catch (const TDamaged& damaged) {
        throw NamingTheFile(THistoryError(std::make_error_code(std::errc::bad_message),
                                          "The device store is damaged: " + damaged.Reason),
                            path_);
    }
    TRecovered recovered;
    try {
        if (!readOnly_)
            recovered = RecoverStore(*db_, kept);
    } catch (const THistoryError&) {
        // Nothing came over; the new store still serves.
    }
    problem_ = "The device store " + Quoted(path_) + " is damaged (" + reason + "); it was kept as " + Quoted(kept) +
               " and a new one was started with what could still be read from it: " + Counted(recovered.Names, "name") +
               ", " + Counted(recovered.Notes, "note") + " and " + Counted(recovered.Sightings, "sighting");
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

bool TDeviceStore::Checkpoint()
{
    CheckWritable();
    // Not waiting for a reader keeps the writer's thread, the window's, from stalling behind one.
    db_->Check(sqlite3_busy_timeout(db_->Handle(), 0));
    const int result = sqlite3_wal_checkpoint_v2(db_->Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    db_->Check(sqlite3_busy_timeout(db_->Handle(), BusyTimeoutMilliseconds));
    if ((result & 0xFF) == SQLITE_BUSY)
        return false;
    db_->Check(result);
    return true;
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

}  // namespace brellion
