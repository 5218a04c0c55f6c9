#include "packetsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brellion::listen {
namespace {

// Opened for no protocol, so that nothing arrives before the filter is in place; -1 with errno set.
int OpenUnbound(int (*attachFilter)(int socket))
{
    const int socket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (const int error = attachFilter == nullptr ? 0 : attachFilter(socket); error != 0) {
        ::close(socket);
        errno = error;
        return -1;
    }
    return socket;
}

}  // namespace

TPacketSockets OpenFilteredSockets(int (*attachFilter)(int socket), std::uint16_t protocol)
{
    TPacketSockets sockets;
    sockets.Protocol = protocol;
    const int socket = OpenUnbound(attachFilter);
    if (socket < 0) {
        sockets.Error = errno;
        return sockets;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        sockets.Error = errno;
        ::close(socket);
        return sockets;
    }
    sockets.Socket = socket;
    // A ring without spares still works at its first size.
    for (std::size_t i = 0; i < SpareSockets; ++i)
        if (const int spare = OpenUnbound(attachFilter); spare >= 0)
            sockets.Spares.push_back(spare);
    return sockets;
}

}  // namespace brellion::listen
