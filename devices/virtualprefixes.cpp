/*
 * Tells virtual from private hardware addresses by a table of prefixes and two bits of the first
 * byte.
 */
#include "virtualprefixes.h"

namespace brellion {
namespace {

constexpr unsigned MACBits = 48;
constexpr std::uint64_t LocalBit = std::uint64_t{0x02} << 40;
constexpr std::uint64_t GroupBit = std::uint64_t{0x01} << 40;

}  // namespace

std::string_view VirtualKind(std::uint64_t mac)
{
    // 0x0242ac110002 shifted right by 48 - 16 = 32 bits leaves 0x0242.
    for (const TVirtualPrefix& prefix : VirtualPrefixes)
        if (mac >> (MACBits - prefix.Bits) == prefix.Prefix)
            return prefix.What;
    return {};
}

bool IsPrivateAddress(std::uint64_t mac)
{
    return (mac & LocalBit) != 0 && (mac & GroupBit) == 0 && VirtualKind(mac).empty();
}

}  // namespace brellion
