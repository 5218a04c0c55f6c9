/*
 * Sorts IPv6 addresses into scopes by their leading bits, tells whether the lower half was built
 * from a given MAC, and gives display texts for the enumerators.
 */
#include "ipv6kind.h"

#include <algorithm>

namespace brellion {

std::optional<EIPv6Scope> ScopeOf(const TIPv6& ip)
{
    const bool zeroTo10 = std::all_of(ip.begin(), ip.begin() + 10, [](std::uint8_t octet) { return octet == 0; });
    if (zeroTo10 && ip[10] == 0 && ip[11] == 0 && ip[12] == 0 && ip[13] == 0 && ip[14] == 0 && ip[15] <= 1)
        return std::nullopt;
    if (zeroTo10 && ip[10] == 0xff && ip[11] == 0xff)
        return std::nullopt;
    if (ip[0] == 0xff)
        return std::nullopt;
    // The mask leaves the top two bits of the second octet, so fe80 to febf all count.
    if (ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80)
        return EIPv6Scope::LinkLocal;
    // Seven bits are compared, which takes in both fc and fd.
    if ((ip[0] & 0xfe) == 0xfc)
        return EIPv6Scope::UniqueLocal;
    return EIPv6Scope::Global;
}

bool DerivedFromHardware(const TIPv6& ip, std::uint64_t mac)
{
    // Octet 0 is the highest of the 48 bits, shifted down by 40. The MAC 00-0c-29-aa-bb-cc matches
    // a lower half of 02 0c 29 ff fe aa bb cc.
    const auto octet = [mac](int i) { return static_cast<std::uint8_t>(mac >> (8 * (5 - i))); };
    return ip[8] == (octet(0) ^ 0x02) && ip[9] == octet(1) && ip[10] == octet(2) && ip[11] == 0xff && ip[12] == 0xfe &&
           ip[13] == octet(3) && ip[14] == octet(4) && ip[15] == octet(5);
}

const char* ScopeName(EIPv6Scope scope)
{
    switch (scope) {
    case EIPv6Scope::LinkLocal:
        return "link-local";
    case EIPv6Scope::UniqueLocal:
        return "unique local";
    case EIPv6Scope::Global:
        return "global";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return "";
}

const char* InterfaceIDName(EInterfaceID identifier)
{
    switch (identifier) {
    case EInterfaceID::HardwareDerived:
        return "from the hardware address";
    case EInterfaceID::Other:
        return "other";
    case EInterfaceID::Temporary:
        return "temporary";
    }
    return "";
}

}  // namespace brellion
