#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicesignals.h"
#include "hostname.h"
#include "linkfacts.h"

namespace brellion::listen {

// What a DHCPv6 client's Solicit, Request, Renew, Rebind or Information-request says of the client.
struct TDhcp6Frame {
    // The option request list in its order, "23,24,39"; empty without one.
    std::string Options;
    // The vendor class's first text, cleaned; empty without one.
    std::string VendorClass;
    // The first label of the client's FQDN, cleaned; maybe empty.
    std::string HostName;

    bool operator==(const TDhcp6Frame&) const = default;
};

// A client's message to the DHCPv6 server port from a link-local address, the IPv6 header first
// as a packet socket of type SOCK_DGRAM hands it over; frameSource is the frame's sender, the
// client. A relay's messages are not a client's own. Nothing for anything else, or for a message
// any of whose option lengths runs past its end.
std::optional<TDhcp6Frame> ParseDhcp6Frame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                           const THardwareAddress& frameSource);

// The signals the message gives of its client.
std::vector<TSignal> Dhcp6Signals(const TDhcp6Frame& frame);

}  // namespace brellion::listen
