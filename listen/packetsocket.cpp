#include "packetsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brellion::listen {
namespace {

int Fail(int socket, int error)
{
    ::close(socket);
    errno = error;
    return -1;
}

}  // namespace

int OpenFilteredSocket(int (*attachFilter)(int socket), std::uint16_t protocol)
{
    // Opened for no protocol, so that nothing arrives before the filter is in place.
    const int socket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (const int error = attachFilter(socket); error != 0)
        return Fail(socket, error);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Fail(socket, errno);
    return socket;
}

}  // namespace brellion::listen
