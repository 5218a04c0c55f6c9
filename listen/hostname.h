#pragma once

#include <string>
#include <string_view>

#include "linkfacts.h"
#include "outsidetext.h"
#include "protocol.h"

namespace brellion::listen {

// A name a device gave itself, the hardware address it gave it from, and the interface it came in on.
struct TSelfName {
    THardwareAddress MAC{};
    ENameSource Source = ENameSource::DHCP;
    std::string Name;
    int InterfaceIndex = 0;

    bool operator==(const TSelfName&) const = default;
};

}  // namespace brellion::listen
