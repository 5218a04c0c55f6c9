/*
 * Attaches a packet filter and then locks it, in that order because a locked socket refuses a new
 * filter.
 */
#include "lockedfilter.h"

#include <cerrno>
#include <sys/socket.h>

namespace brellion::listen {

int AttachLockedFilter(int socket, std::span<sock_filter> program)
{
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
        return errno;
    const int locked = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_LOCK_FILTER, &locked, sizeof locked) != 0)
        return errno;
    return 0;
}

}  // namespace brellion::listen
