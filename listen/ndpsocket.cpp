#include "ndpsocket.h"

#include <linux/if_ether.h>

#include "ndpfilter.h"
#include "packetsocket.h"

namespace brellion::listen {

TPacketSockets OpenNeighbourSockets()
{
    return OpenFilteredSockets(AttachNeighbourFilter, ETH_P_IPV6);
}

}  // namespace brellion::listen
