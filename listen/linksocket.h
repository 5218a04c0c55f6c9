#pragma once

#include "receivering.h"

namespace brellion::listen {

// Opens a packet socket that receives the LLDP and CDP frames switches, access points and phones
// announce themselves with, from every interface, filtered in the kernel and read through the
// ring. The socket, or -1 with errno set.
int OpenLinkSocket(TReceiveRing& ring);

}  // namespace brellion::listen
