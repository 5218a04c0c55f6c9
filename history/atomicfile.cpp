#include "atomicfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "historyerror.h"

namespace brellion {
namespace {

// Past as many links as this the system gives up too.
constexpr int MaxLinks = 40;
constexpr std::size_t TemporarySuffix = 6;  // the XXXXXX of mkostemp

// The process's umask, read without changing it: umask() alone can only read it by setting it,
// which races with every other thread creating files.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// The file a path names after its links; a dangling link names the file to create. Another user's
// link could point the save at any file of this user's, so it is refused.
std::filesystem::path FollowLinks(std::filesystem::path path)
{
    std::error_code error;
    struct stat status {};
    for (int links = 0; links < MaxLinks && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode); ++links) {
        if (status.st_uid != 0 && status.st_uid != ::geteuid())
            throw THistoryError(std::make_error_code(std::errc::permission_denied),
                                "\"" + path.string() + "\" is a link of user " + std::to_string(status.st_uid) +
                                    ", neither you nor root; it is not followed");
        const auto target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

bool IsTemporaryOf(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + TemporarySuffix || !entry.starts_with(prefix))
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// Temporary files that saves killed midway left behind.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix,
                            const std::filesystem::path& current)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const auto& path = entries->path();
        struct stat status {};
        if (path != current && IsTemporaryOf(path.filename().string(), prefix) && ::lstat(path.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
}

}  // namespace

void ReplaceFile(const std::filesystem::path& path, const std::function<void(TPosixFile&)>& write, bool durable,
                 TNewFileMode newMode)
{
    const std::filesystem::path target = FollowLinks(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = std::string(".").append(target.filename().string()).append(".");
    std::string temporary = (folder / (prefix + "XXXXXX")).string();
    struct stat old {};
    const mode_t mode = newMode == TNewFileMode::AsTheOld && ::stat(target.c_str(), &old) == 0
                            ? (old.st_mode & 07777)
                            : (0666 & ~CurrentUmask());
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw IOErrorFromErrno(errno);
    RemoveStaleTemporaries(folder, prefix, temporary);
    try {
        TPosixFile file(fd);
        if (::fchmod(fd, mode) != 0)
            throw IOErrorFromErrno(errno);
        write(file);
        if (durable)
            file.Sync();
        file.Close();
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw IOErrorFromErrno(errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (!durable)
        return;
    TPosixFile folderFile(folder, O_RDONLY | O_DIRECTORY);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (::fsync(folderFile.Descriptor()) != 0 && errno != EINVAL && errno != ENOTSUP)
        throw IOErrorFromErrno(errno);
}

}  // namespace brellion
