#include "ndpfilter.h"

#include <cerrno>
#include <iterator>
#include <linux/filter.h>
#include <sys/socket.h>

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
    const sock_fprog program{static_cast<unsigned short>(std::size(Program)), Program};
    if (::setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return errno;
    const int locked = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_LOCK_FILTER, &locked, sizeof locked) != 0)
        return errno;
    return 0;
}

}  // namespace brellion::listen
