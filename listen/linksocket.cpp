#include "linksocket.h"

#include <linux/if_ether.h>

#include "linkfilter.h"
#include "packetsocket.h"

namespace brellion::listen {

TPacketSockets OpenLinkSockets()
{
    // Every protocol, since CDP has no ethertype of its own; the filter keeps the two.
    return OpenFilteredSockets(AttachLinkFilter, ETH_P_ALL);
}

}  // namespace brellion::listen
