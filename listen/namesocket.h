#pragma once

#include "receivering.h"

namespace brellion::listen {

// Opens a packet socket that receives the datagrams in which devices name themselves and tell what
// they are (DHCP and DHCPv6 client messages, multicast DNS, NetBIOS name service, SSDP) from every interface, filtered
// in the kernel and read through the ring, all multicast asked for. The socket, or -1 with errno set.
int OpenNameSocket(TReceiveRing& ring);

}  // namespace brellion::listen
