#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

#include "devicestore.h"
#include "sqlite.h"

// What the device store's files share; no header for its callers.
namespace brellion::storeparts {

// The schema, one step per version; storeschema.cpp tells what each holds.
extern const std::array<const char*, DeviceStoreVersion> Migrations;

inline bool Exists(const std::filesystem::path& path)
{
    return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT;
}

// Synchronous FULL for one transaction, whose commit then syncs the log before it returns; the
// connection's NORMAL syncs only at checkpoints, which keeps a crash from damaging the store but
// may lose its last transactions.
class TDurable final {
public:
    explicit TDurable(sqlite::TDatabase& db) : db_(db) { db_.Execute("PRAGMA synchronous = FULL"); }
    ~TDurable() { sqlite3_exec(db_.Handle(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr); }
    TDurable(const TDurable&) = delete;
    TDurable& operator=(const TDurable&) = delete;

private:
    sqlite::TDatabase& db_;
};

inline std::int64_t Bits(std::uint64_t mac)
{
    return static_cast<std::int64_t>(mac);
}

}  // namespace brellion::storeparts
