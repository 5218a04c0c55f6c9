#pragma once

#include <cstdint>
#include <optional>

#include "ipv6.h"

namespace brellion {

enum class EIPv6Scope : std::uint8_t {
    LinkLocal = 1,    // fe80::/10
    UniqueLocal = 2,  // fc00::/7
    Global = 3,       // every other unicast address
};

// What the low 64 bits of an address tell about where they came from.
enum class EInterfaceID : std::uint8_t {
    HardwareDerived = 1,  // the modified EUI-64 of the device's MAC
    Other = 2,
    Temporary = 3,  // one of a device's quickly changing addresses within a prefix
};

// None for addresses no neighbour holds: ::, the loopback, multicast (ff00::/8) and IPv4-mapped
// (::ffff:0:0/96).
std::optional<EIPv6Scope> ScopeOf(const TIPv6& ip);
// Whether the low 64 bits are the modified EUI-64 of the MAC: its octets with the universal/local
// bit of the first flipped and ff:fe between the third and the fourth.
bool DerivedFromHardware(const TIPv6& ip, std::uint64_t mac);
const char* ScopeName(EIPv6Scope scope);
const char* InterfaceIDName(EInterfaceID identifier);

}  // namespace brellion
