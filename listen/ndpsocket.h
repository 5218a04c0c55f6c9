#pragma once

#include "packetsocket.h"

namespace brellion::listen {

// Opens a packet socket that receives IPv6 neighbour discovery from every interface, filtered in
// the kernel, and its spares; all multicast is asked for, since a card drops solicitations to
// groups this machine is not in.
TPacketSockets OpenNeighbourSockets();

}  // namespace brellion::listen
