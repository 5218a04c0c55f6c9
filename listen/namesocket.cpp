#include "namesocket.h"

#include <linux/if_ether.h>

#include "namefilter.h"
#include "packetsocket.h"

namespace brellion::listen {

int OpenNameSocket()
{
    return OpenFilteredSocket(AttachNameFilter, ETH_P_IP);
}

}  // namespace brellion::listen
