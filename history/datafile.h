#pragma once

#include <filesystem>
#include <optional>

#include "atomicfile.h"
#include "historyerror.h"
#include "maclist.h"
#include "workingfolder.h"

namespace brellion {

// The history's file: one 48-byte record per entry, addresses in history order, each address's
// entries oldest first.
class TDataFile final {
public:
    // Skipping the syncs trades the file's safety in a crash for speed; only measurements want that.
    enum class Sync { Durable, Skip };

    explicit TDataFile(std::filesystem::path path = DataFileName, Sync sync = Sync::Durable)
        : path_(std::move(path)),
          sync_(sync)
    {
    }

    // Appends the file's records to the history; a missing file is an empty history. A load that
    // fails, or finds bytes past the last whole record, keeps what it read and raises, and the file
    // is kept under another name before the next save.
    void LoadData(TMACList& macList);
    // The same for a reader that never saves: a file that cannot be read whole raises, saying so,
    // and nothing is kept aside for it; bytes past the last whole record, which it leaves in the
    // file, are passed over.
    void ReadData(TMACList& macList);

    // Replaces the file with the whole history through a synced temporary file, so a failure
    // leaves the previous file as it was. Its errors name the file on a second line.
    void SaveData(const TMACList& macList);

    // Where a file that could not be read whole will be kept, until a save has kept it.
    const std::optional<std::filesystem::path>& PendingKeep() const { return keepAs_; }

private:
    // Returns how many bytes past the last whole record were left out.
    std::size_t ReadRecords(TMACList& macList);
    // The error that stopped the records, as a user-facing error; torn is as ReadRecords returns.
    std::optional<THistoryError> TryReadRecords(TMACList& macList, std::size_t& torn);
    void KeepUnreadFile();
    void WriteRecords(const TMACList& macList, TNewFileMode mode);

    std::filesystem::path path_;
    Sync sync_ = Sync::Durable;
    std::optional<std::filesystem::path> keepAs_;
    // An unreadable file was kept aside: its permissions, such as none at all, are no model for
    // the file that follows it.
    bool freshMode_ = false;
};

}  // namespace brellion
