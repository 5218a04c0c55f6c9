/*
 * Marks a folder as in use through a flock on a file inside it. The file is opened and checked
 * first, then locked without waiting; the lock lasts as long as the descriptor stays open, and the
 * file itself is left behind.
 */
#include "instancelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "historyerror.h"

namespace brellion {

TInstanceLock::~TInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TInstanceLock::TryLock()
{
    if (fd_ >= 0)
        return true;
    // Close-on-exec, so that a capture script still running cannot keep the folder locked. Another
    // user could plant the file, or a link, in a shared folder and hold it locked for good.
    const auto path = folder_ / InstanceLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const auto refuse = [&](const std::string& what) {
        return THistoryError(
            std::make_error_code(std::errc::permission_denied),
            "The lock file \"" + path.string() + "\" " + what + "; remove it or use a folder of your own");
    };
    if (fd < 0 && errno == ELOOP)
        throw refuse("is a link");
    if (fd < 0)
        throw NamingTheFile(IOErrorFromErrno(errno), path);
    // The checks use the open descriptor, not the path, so they describe the very file that gets
    // locked.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw refuse("is not a regular file");
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        ::close(fd);
        throw refuse("belongs to user " + std::to_string(status.st_uid) + ", neither you nor root");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw IOErrorFromErrno(error);
    }
    // Set only once the lock is held, so Held() never reports a half-finished attempt.
    fd_ = fd;
    return true;
}

bool FolderIsKept(const std::filesystem::path& folder)
{
    const int fd = ::open((folder / InstanceLockFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared lock fails against the holder's exclusive one, yet two such looks do not block each
    // other.
    const bool kept = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return kept;
}

}  // namespace brellion
