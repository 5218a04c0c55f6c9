#include "listenercapability.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brellion {

bool KeepRawNetworkForTheListener()
{
    if (::geteuid() == 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    // EINVAL: a kernel without ambient capabilities has none to clear.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    for (auto& set : sets) {
        set.effective = 0;
        set.inheritable = 0;
    }
    return ::syscall(SYS_capset, &header, sets) == 0;
}

}  // namespace brellion
