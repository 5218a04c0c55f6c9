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

// IPv6: the next header, then the UDP destination port right after the fixed header.
constexpr unsigned NextHeaderAt = 6;
constexpr unsigned Destination6PortAt = 40 + 2;

// Loads past the end of a short packet drop it.
sock_filter Program[] = {
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, VersionAt),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x40, 5, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x60, 0, 14),
    // IPv6, to the DHCPv6 server port.
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, NextHeaderAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 17, 0, 12),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, Destination6PortAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 547, 11, 10),
    // IPv4, unfragmented.
    BPF_STMT(BPF_LD | BPF_B | BPF_ABS, ProtocolAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 17, 0, 8),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, FragmentAt),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, FragmentBits, 6, 0),
    // X: the header's length, from its low four bits.
    BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, VersionAt),
    BPF_STMT(BPF_LD | BPF_H | BPF_IND, DestinationPortAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 67, 4, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 5353, 3, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 137, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1900, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, 0),
    BPF_STMT(BPF_RET | BPF_K, 0x40000),
};

}  // namespace

int AttachNameFilter(int socket)
{
    return AttachLockedFilter(socket, Program);
}

}  // namespace brellion::listen
