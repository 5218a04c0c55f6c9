#pragma once

#include "packetsocket.h"

namespace brellion::listen {

// Opens a packet socket that receives the LLDP and CDP frames switches, access points and phones
// announce themselves with, from every interface, filtered in the kernel, and its spares.
TPacketSockets OpenLinkSockets();

}  // namespace brellion::listen
