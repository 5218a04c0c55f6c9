#pragma once

#include "receivering.h"

namespace brellion::listen {

// Opens a packet socket that receives IPv6 neighbour discovery from every interface, filtered in
// the kernel and read through the ring; it asks each interface there is for all multicast, since
// a card drops solicitations to groups this machine is not in. The socket, or -1 with errno set.
int OpenNeighbourSocket(TReceiveRing& ring);

}  // namespace brellion::listen
