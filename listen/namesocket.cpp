#include "namesocket.h"

#include <linux/if_ether.h>

#include "namefilter.h"
#include "packetsocket.h"

namespace brellion::listen {

TPacketSockets OpenNameSockets()
{
    // Every protocol, so that IPv4 and IPv6 come in on one socket; the filter sorts them by version.
    return OpenFilteredSockets(AttachNameFilter, ETH_P_ALL);
}

}  // namespace brellion::listen
