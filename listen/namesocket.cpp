#include "namesocket.h"

#include <linux/if_ether.h>

#include "namefilter.h"
#include "packetsocket.h"

namespace brellion::listen {

int OpenNameSocket(TReceiveRing& ring)
{
    // Every protocol, so that IPv4 and IPv6 come in on one socket; the filter sorts them by version.
    return OpenFilteredSocket(ring, AttachNameFilter, ETH_P_ALL);
}

}  // namespace brellion::listen
