#pragma once

namespace brellion::listen {

// Has the kernel drop every packet on the socket but ICMPv6 neighbour discovery (router and
// neighbour solicitations and advertisements) with the link's hop limit, the IPv6 header first as
// a packet socket of type SOCK_DGRAM sees it; then locks the filter so that it stays. 0, or the
// error number of the refusal.
int AttachNeighbourFilter(int socket);

}  // namespace brellion::listen
