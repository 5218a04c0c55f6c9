#pragma once

#include <filesystem>
#include <functional>

#include "posixfile.h"

namespace brellion {

// Replaces the file at path with what write puts into a temporary file beside it, which is synced,
// closed and renamed over the old one; the folder is synced after. Any failure, a raise of write
// included, removes the temporary file and leaves the old one as it was. Without durable the syncs
// are skipped, trading the file's safety in a crash for speed. The new file keeps the old one's
// permissions, or gets those of any new file (0666 less the umask); a link stays a link, its target
// replaced. Temporary files a killed save left beside the file go with the next save.
void ReplaceFile(const std::filesystem::path& path, const std::function<void(TPosixFile&)>& write, bool durable = true);

}  // namespace brellion
