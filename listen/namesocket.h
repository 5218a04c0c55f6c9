#pragma once

namespace brellion::listen {

// Opens a packet socket that receives the IPv4 datagrams in which devices name themselves (DHCP
// client messages, multicast DNS, NetBIOS name service) from every interface, filtered in the
// kernel, all multicast asked for. The socket, or -1 with errno set.
int OpenNameSocket();

}  // namespace brellion::listen
