#pragma once

#include "packetsocket.h"

namespace brellion::listen {

// Opens a packet socket that receives the datagrams in which devices name themselves and tell what
// they are (DHCP and DHCPv6 client messages, multicast DNS, NetBIOS name service, SSDP) from every
// interface, filtered in the kernel, all multicast asked for, and its spares.
TPacketSockets OpenNameSockets();

}  // namespace brellion::listen
