#pragma once

namespace brellion::listen {

// Opens a packet socket that receives IPv6 neighbour discovery from every interface, filtered in
// the kernel; it asks each interface there is for all multicast, since a card drops solicitations
// to groups this machine is not in. The socket, or -1 with errno set.
int OpenNeighbourSocket();

}  // namespace brellion::listen
