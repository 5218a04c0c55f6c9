#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arpframe.h"
#include "devicesignals.h"
#include "linkfacts.h"

namespace brellion::listen {

// What an SSDP announcement ("NOTIFY * HTTP/1.1" to 239.255.255.250:1900) says of its sender, the
// IPv4 header first as a packet socket of type SOCK_DGRAM hands it over: its SERVER header (system
// and UPnP stack) and its NT header when that is a device or service type ("urn:..."). The
// description at its LOCATION is never fetched: that would be traffic of this machine's own.
// Nothing for anything else, a search included.
std::vector<TSignal> ParseSsdpFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                    const THardwareAddress& frameSource);

}  // namespace brellion::listen
