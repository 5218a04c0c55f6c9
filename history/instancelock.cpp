#include "instancelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    // Close-on-exec, so that a capture script still running cannot keep the folder locked.
    const int fd = ::open((folder_ / InstanceLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw IOErrorFromErrno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw IOErrorFromErrno(error);
    }
    fd_ = fd;
    return true;
}

}  // namespace brellion
