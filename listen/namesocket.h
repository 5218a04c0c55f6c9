#pragma once

#include "receivering.h"

namespace brellion::listen {

// Opens a packet socket that receives the IPv4 datagrams in which devices name themselves (DHCP
// client messages, multicast DNS, NetBIOS name service) from every interface, filtered in the
// kernel and read through the ring, all multicast asked for. The socket, or -1 with errno set.
int OpenNameSocket(TReceiveRing& ring);

}  // namespace brellion::listen
