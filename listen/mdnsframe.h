#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "hostname.h"
#include "linkfacts.h"

namespace brellion::listen {

// The name a multicast DNS response or announcement gives its sender, the IPv4 header first as a
// packet socket of type SOCK_DGRAM hands it over; frameSource is the frame's sender, whose name it
// is. The name is the first label of a "<name>.local" host name the message holds: an A record's
// owner that has the sender's address, else the target of a reverse PTR record for the sender's
// address, else an SRV record's target. Nothing for queries, for malformed messages and for
// messages that hold no such name.
std::optional<TSelfName> ParseMdnsFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                        const THardwareAddress& frameSource);

}  // namespace brellion::listen
