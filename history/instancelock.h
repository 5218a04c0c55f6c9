#pragma once

#include <filesystem>

#include "workingfolder.h"

namespace brellion {

// The advisory lock that lets one program at a time keep a history folder: held from a successful
// TryLock until the object goes, released by the system if the program dies.
class TInstanceLock final {
public:
    explicit TInstanceLock(std::filesystem::path folder) : folder_(std::move(folder)) {}
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    ~TInstanceLock();

    // False when another program holds the folder; raises the I/O error when the lock file
    // cannot be opened.
    bool TryLock();
    bool Held() const { return fd_ >= 0; }

private:
    std::filesystem::path folder_;
    int fd_ = -1;
};

// Whether a program holds the folder's lock now: a look that creates, changes and keeps nothing.
bool FolderIsKept(const std::filesystem::path& folder);

}  // namespace brellion
