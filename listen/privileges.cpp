/*
 * Gives up the process's special rights and ties its life to its parent's. Both functions rest on
 * Linux calls and report failure to the caller, who decides whether to go on.
 */
#include "privileges.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brellion::listen {

int DropPrivileges()
{
    // EINVAL: a kernel without ambient capabilities has none to clear.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return errno;
    // Version 3 splits the capability sets over two 32-bit words, hence the arrays. Pid 0 means
    // the calling thread, so threads already running keep theirs.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0)
        return errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return errno;

    __user_cap_data_struct left[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, left) != 0)
        return errno;
    const bool clear = std::all_of(std::begin(left), std::end(left), [](const __user_cap_data_struct& set) {
        return set.effective == 0 && set.permitted == 0 && set.inheritable == 0;
    });
    // Only an answer of 1 counts as set; a kernel without ambient capabilities answers -1 and
    // passes.
    if (!clear || ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_RAW, 0, 0) == 1)
        return EPERM;
    return 0;
}

bool FollowParent(int parentAtStart)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0)
        return false;
    // A parent gone before the request above leaves this process to another one.
    return ::getppid() == parentAtStart;
}

}  // namespace brellion::listen
