#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arpframe.h"
#include "devicesignals.h"
#include "linkfacts.h"

namespace brellion::listen {

inline constexpr std::uint16_t LldpProtocol = 0x88cc;
// What a packet socket gives as the protocol of an 802.3 frame with an LLC header, as CDP's are.
inline constexpr std::uint16_t LlcProtocol = 0x0004;

// What an LLDP frame (ethertype 0x88cc) or a CDP frame (its SNAP header: LLC aa aa 03, Cisco's
// OUI, type 0x2000) says of its sender, the link header gone as a packet socket of type SOCK_DGRAM
// hands it over; frameSource is the frame's sender, whose story it is. LLDP: system name,
// description, enabled capabilities; CDP: device id as the name, platform and software version
// as the description, capabilities. Capabilities are named from one list: "repeater", "bridge",
// "access-point", "router", "phone", "docsis", "station", "other". Nothing for a malformed frame.
std::vector<TSignal> ParseLinkFrame(std::span<const std::uint8_t> frame, const TLinkFacts& link,
                                    const THardwareAddress& frameSource);

}  // namespace brellion::listen
