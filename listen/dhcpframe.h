#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arpframe.h"
#include "devicesignals.h"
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
    // chaddr, which is the frame's sender.
    THardwareAddress Client{};
    // The host name option's, else the first label of the client's FQDN option; cleaned, maybe empty.
    std::string HostName;
    // The vendor class identifier, cleaned as a signal is: dhcpcd's names the machine's board too.
    std::string VendorClass;
    // A request's address, when usable: the requested IP option's, else ciaddr.
    std::optional<TIPv4> Requested;
    int InterfaceIndex = 0;
    // The parameter request list in its order, "1,121,3,6"; empty without one.
    std::string RequestList;
    // The form of the client identifier: "ether" (type 1 and six bytes), "duid" (type 255, an
    // IAID and a DUID), "text" (type 0), "other"; empty without one.
    std::string ClientIdForm;

    bool operator==(const TDhcpFrame&) const = default;
};

// A DHCP DISCOVER, REQUEST or INFORM to the server port, the IPv4 header first as a packet socket
// of type SOCK_DGRAM hands it over; frameSource is the frame's sender. Only a client speaking for
// itself counts: nothing when chaddr is not the frame's sender or the message was relayed (giaddr
// set), as anyone can write any chaddr. Nothing for anything else, or for a message any of whose
// lengths runs past its end.
std::optional<TDhcpFrame> ParseDhcpFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                         const THardwareAddress& frameSource);

// The signals the message gives of its client: request list, vendor class and client identifier's form.
std::vector<TSignal> DhcpSignals(const TDhcpFrame& frame);

// Option codes as a list in their order, "1,121,3": as many whole codes as MaxSignalSize holds.
std::string CodeList(std::span<const std::uint16_t> codes);

}  // namespace brellion::listen
