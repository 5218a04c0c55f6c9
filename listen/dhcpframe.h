#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "arpframe.h"
#include "linkfacts.h"

namespace brellion::listen {

enum class EDhcpMessage : std::uint8_t {
    Discover = 1,
    Request = 3,
    Inform = 8,
};

// What a DHCP client's message says of the client.
struct TDhcpFrame {
    EDhcpMessage Kind = EDhcpMessage::Discover;
    // chaddr: the client's own, which a relay passes on unchanged.
    THardwareAddress Client{};
    // The host name option's, else the first label of the client's FQDN option; cleaned, maybe empty.
    std::string HostName;
    // The vendor class identifier, cleaned as a name is.
    std::string VendorClass;
    // A request's address, when usable: the requested IP option's, else ciaddr.
    std::optional<TIPv4> Requested;
    int InterfaceIndex = 0;

    bool operator==(const TDhcpFrame&) const = default;
};

// A DHCP DISCOVER, REQUEST or INFORM to the server port, the IPv4 header first as a packet socket
// of type SOCK_DGRAM hands it over; nothing for anything else, or for a message any of whose
// lengths runs past its end.
std::optional<TDhcpFrame> ParseDhcpFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link);

}  // namespace brellion::listen
