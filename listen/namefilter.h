#pragma once

namespace brellion::listen {

// Has the kernel drop every packet on the socket but unfragmented IPv4 UDP datagrams to the DHCP
// server port (67), the multicast DNS port (5353) or the NetBIOS name service port (137), the IPv4
// header first as a packet socket of type SOCK_DGRAM sees it; then locks the filter so that it
// stays. 0, or the error number of the refusal.
int AttachNameFilter(int socket);

}  // namespace brellion::listen
