#pragma once

#include <filesystem>
#include <functional>

#include "posixfile.h"

namespace brellion {

// The permissions of the file that replaces another: the old one's, or those of any new file
// (0666 less the umask), as when the old one was kept aside for being unreadable.
enum class TNewFileMode { AsTheOld, Fresh };

// Replaces the file at path with what write puts into a temporary file beside it, which is synced,
// closed and renamed over the old one; the folder is synced after. Any failure, a raise of write
// included, removes the temporary file and leaves the old one as it was. Without durable the syncs
// are skipped, trading the file's safety in a crash for speed. A link stays a link, its target
// replaced, but only a link of this user's or root's is followed: another user's, as one planted in
// a shared folder, is refused. Temporary files a killed save left beside the file go with the next
// save.
void ReplaceFile(const std::filesystem::path& path, const std::function<void(TPosixFile&)>& write, bool durable = true,
                 TNewFileMode mode = TNewFileMode::AsTheOld);

}  // namespace brellion
