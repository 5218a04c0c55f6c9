#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brellion {

// Hardware-address prefixes that virtual machines and containers take, and what they are; most
// are locally administered, yet no phone's private address.
struct TVirtualPrefix {
    std::uint64_t Prefix = 0;
    unsigned Bits = 0;
    std::string_view What;
};

inline constexpr std::array<TVirtualPrefix, 4> VirtualPrefixes{{
    {0x525400, 24, "QEMU/KVM virtual machine"},
    {0x0242, 16, "Docker container"},
    {0x00163e, 24, "Xen virtual machine"},
    {0x0a0027, 24, "VirtualBox host-only adapter"},
}};

// What the address (48 bits) belongs to when it has a virtual prefix; empty otherwise.
std::string_view VirtualKind(std::uint64_t mac);

// A locally administered unicast address of no virtual prefix: the private (random) address a
// phone or laptop takes for a network.
bool IsPrivateAddress(std::uint64_t mac);

}  // namespace brellion
