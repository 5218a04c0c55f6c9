#include "ndpfilter.h"

#include <linux/filter.h>

#include "lockedfilter.h"

namespace brellion::listen {
namespace {

// Offsets in the IPv6 header, then in the ICMPv6 message right after it.
constexpr unsigned VersionAt = 0;
constexpr unsigned NextHeaderAt = 6;
constexpr unsigned HopLimitAt = 7;
constexpr unsigned MessageTypeAt = 40;

// Loads past the end of a short packet drop it.
sock_filter Program[] = {
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, VersionAt),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x60, 0, 7),
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, NextHeaderAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 58, 0, 5),
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, HopLimitAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 255, 0, 3),
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, MessageTypeAt),
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 133, 0, 1),
    BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 136, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, 0),
    BPF_STMT(BPF_RET | BPF_K, 0x40000),
};

}  // namespace

int AttachNeighbourFilter(int socket)
{
    return AttachLockedFilter(socket, Program);
}

}  // namespace brellion::listen
