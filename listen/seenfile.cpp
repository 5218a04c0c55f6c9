#include "seenfile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace brellion::listen {
namespace {

constexpr int Attempts = 100;

}  // namespace

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int ReplaceSeenFile(std::string_view bytes, const char* name)
{
    return ReplaceSeenFile([bytes](int fd) { return WriteAll(fd, bytes); }, name);
}

int ReplaceSeenFile(const std::function<int(int fd)>& fill, const char* name)
{
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < Attempts && fd < 0; ++attempt) {
        temporary = std::string(name) + "." + std::to_string(::getpid()) + "." + std::to_string(++counter);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = fill(fd);
    // No fsync: the listing is rebuilt from the network after a crash, and a sync per new pair would
    // hold up the next one on a slow disk.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), name) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

}  // namespace brellion::listen
