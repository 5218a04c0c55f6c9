#pragma once

namespace brellion::listen {

// Has the kernel drop every packet on the socket but unfragmented IPv4 UDP datagrams to the DHCP
// server port (67), the multicast DNS port (5353), the NetBIOS name service port (137) or the SSDP
// port (1900), and IPv6 UDP datagrams right after the fixed header to the DHCPv6 server port (547),
// the IP header first as a packet socket of type SOCK_DGRAM sees it; then locks the filter so that
// it stays. 0, or the error number of the refusal.
int AttachNameFilter(int socket);

}  // namespace brellion::listen
