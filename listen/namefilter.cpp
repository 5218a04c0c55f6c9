#include "namefilter.h"

#include <linux/filter.h>

#include "lockedfilter.h"

namespace brellion::listen {
namespace {

// Offsets in the IPv4 header, then in the UDP header after it.
constexpr unsigned VersionAt = 0;
constexpr unsigned FragmentAt = 6;
constexpr unsigned ProtocolAt = 9;
constexpr unsigned DestinationPortAt = 2;
// The more-fragments flag and the fragment offset.
constexpr unsigned FragmentBits = 0x3fff;

// Loads past the end of a short packet drop it.
sock_filter Program[] = {
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, VersionAt),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x40, 0, 9),
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, ProtocolAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 17, 0, 7),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, FragmentAt),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, FragmentBits, 5, 0),
    // X: the header's length, from its low four bits.
    BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, VersionAt),
    BPF_STMT(BPF_LD | BPF_H | BPF_IND, DestinationPortAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 67, 3, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 5353, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 137, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, 0),
    BPF_STMT(BPF_RET | BPF_K, 0x40000),
};

}  // namespace

int AttachNameFilter(int socket)
{
    return AttachLockedFilter(socket, Program);
}

}  // namespace brellion::listen
