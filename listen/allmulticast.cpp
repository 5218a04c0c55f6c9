#include "allmulticast.h"

#include <algorithm>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace brellion::listen {

std::set<unsigned> TAllMulticast::Interfaces()
{
    std::set<unsigned> interfaces;
    struct if_nameindex* list = ::if_nameindex();
    if (list == nullptr)
        return interfaces;
    for (const struct if_nameindex* interface = list; interface->if_index != 0; ++interface)
        interfaces.insert(interface->if_index);
    ::if_freenameindex(list);
    return interfaces;
}

// Best effort: an interface that refuses, or went meanwhile, still passes broadcast and the groups
// it is in.
void TAllMulticast::Ask(int socket, unsigned interface)
{
    packet_mreq request{};
    request.mr_ifindex = static_cast<int>(interface);
    request.mr_type = PACKET_MR_ALLMULTI;
    ::setsockopt(socket, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &request, sizeof request);
}

void TAllMulticast::Add(int socket)
{
    if (socket < 0)
        return;
    if (sockets_.empty())
        asked_ = Interfaces();
    sockets_.push_back(socket);
    for (const unsigned interface : asked_)
        Ask(socket, interface);
}

void TAllMulticast::Forget(int socket)
{
    std::erase(sockets_, socket);
}

void TAllMulticast::Refresh()
{
    std::set<unsigned> now = Interfaces();
    for (const unsigned interface : now)
        if (!asked_.contains(interface))
            for (const int socket : sockets_)
                Ask(socket, interface);
    // An index that went is never given to another interface soon, but if it is, it is asked again.
    asked_ = std::move(now);
}

}  // namespace brellion::listen
