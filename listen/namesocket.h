#pragma once

namespace brellion::listen {

// Opens a packet socket that receives the datagrams in which devices name themselves and tell what
// they are (DHCP and DHCPv6 client messages, multicast DNS, NetBIOS name service, SSDP) from every
// interface, filtered in the kernel, all multicast asked for. The socket, or -1 with errno set.
int OpenNameSocket();

}  // namespace brellion::listen
