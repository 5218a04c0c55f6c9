#pragma once

#include <string>
#include <string_view>

#include "linkfacts.h"

namespace brellion::listen {

// The most bytes of a name kept, as a DNS label holds.
inline constexpr std::size_t MaxNameSize = 63;

// A name as a device gives it, made fit for one line: printable ASCII and well-formed UTF-8 only
// (control characters and broken sequences dropped), blanks trimmed at both ends, cut to at most
// MaxNameSize bytes without splitting a character. Empty when nothing is left: no name.
std::string CleanName(std::string_view raw);

enum class ENameSource {
    Dhcp,
    Mdns,
    Netbios,
};

// "dhcp", "mdns" or "netbios", as the name line says.
const char* NameSourceText(ENameSource source);

// A name a device gave itself, the hardware address it gave it from, and the interface it came in on.
struct TDeviceName {
    THardwareAddress MAC{};
    ENameSource Source = ENameSource::Dhcp;
    std::string Name;
    int InterfaceIndex = 0;

    bool operator==(const TDeviceName&) const = default;
};

}  // namespace brellion::listen
