#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devicesignals.h"
#include "hostname.h"
#include "linkfacts.h"

namespace brellion::listen {

// The name a NetBIOS name service registration, refresh or positive query response to the name
// service port gives its sender, the IPv4 header first as a packet socket of type SOCK_DGRAM hands
// it over; frameSource is the frame's sender. Only a unique name with the workstation or server
// suffix, for the sender's own address, names it. Nothing for anything else.
std::optional<TSelfName> ParseNetbiosFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                           const THardwareAddress& frameSource);

// The suffix of a name the sender registers or refreshes for its own address, unique or group,
// as two hex digits ("00", "20", "1c"): what it offers (workstation, file server, domain). Nothing
// for anything else.
std::optional<TSignal> ParseNetbiosSuffix(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                          const THardwareAddress& frameSource);

// The 16 bytes of a NetBIOS name from its 32-character first-level encoding: each byte's two halves
// as letters 'A' to 'P'. Nothing for a label that is not one.
std::optional<std::array<std::uint8_t, 16>> DecodeNetbiosName(std::string_view label);

}  // namespace brellion::listen
