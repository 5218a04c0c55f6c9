#pragma once

namespace brellion::listen {

// Opens a packet socket that receives the LLDP and CDP frames switches, access points and phones
// announce themselves with, from every interface, filtered in the kernel. The socket, or -1 with
// errno set.
int OpenLinkSocket();

}  // namespace brellion::listen
