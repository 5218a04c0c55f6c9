#include "packetsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/if_packet.h>
#include <net/if.h>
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

// Best effort: an interface that refuses still passes broadcast and the groups it is in.
void AskForAllMulticast(int socket)
{
    struct if_nameindex* interfaces = ::if_nameindex();
    if (interfaces == nullptr)
        return;
    for (const struct if_nameindex* interface = interfaces; interface->if_index != 0; ++interface) {
        packet_mreq request{};
        request.mr_ifindex = static_cast<int>(interface->if_index);
        request.mr_type = PACKET_MR_ALLMULTI;
        ::setsockopt(socket, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &request, sizeof request);
    }
    ::if_freenameindex(interfaces);
}

}  // namespace

int OpenFilteredSocket(TReceiveRing& ring, int (*attachFilter)(int socket), std::uint16_t protocol)
{
    // Opened for no protocol, so that nothing arrives before the filter is in place.
    const int socket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (const int error = ring.Attach(socket); error != 0)
        return Fail(socket, error);
    if (const int error = attachFilter(socket); error != 0)
        return Fail(socket, error);
    AskForAllMulticast(socket);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(protocol);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Fail(socket, errno);
    return socket;
}

}  // namespace brellion::listen
