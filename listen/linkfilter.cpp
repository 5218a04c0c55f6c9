#include "linkfilter.h"

#include <linux/filter.h>

#include "linkframe.h"
#include "lockedfilter.h"

namespace brellion::listen {
namespace {

sock_filter Program[] = {
    // The kernel's own record of the frame's protocol, past the frame's bytes.
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<__u32>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LldpProtocol, 6, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, LlcProtocol, 0, 4),
    // The SNAP header in two words.
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xaaaa0300, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 4),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x000c2000, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, 0),
    BPF_STMT(BPF_RET | BPF_K, 0x40000),
};

}  // namespace

int AttachLinkFilter(int socket)
{
    return AttachLockedFilter(socket, Program);
}

}  // namespace brellion::listen
