#include "linksocket.h"

#include <linux/if_ether.h>

#include "linkfilter.h"
#include "packetsocket.h"

namespace brellion::listen {

int OpenLinkSocket(TReceiveRing& ring)
{
    // Every protocol, since CDP has no ethertype of its own; the filter keeps the two.
    return OpenFilteredSocket(ring, AttachLinkFilter, ETH_P_ALL);
}

}  // namespace brellion::listen
