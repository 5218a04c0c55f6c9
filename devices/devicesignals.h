#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellion {

// What a device said about itself that tells what it is, each heard passively from its own frames.
enum class ESignal : unsigned char {
    DhcpRequestList,   // option 55 in its order: "1,121,3,6,15,119,252"
    DhcpVendorClass,   // option 60: "android-dhcp-13", "MSFT 5.0"
    DhcpClientId,      // the form of option 61: "ether", "duid", "text", "other"
    Dhcp6Options,      // DHCPv6 option request list in its order: "23,24,39"
    Dhcp6VendorClass,  // DHCPv6 vendor class text
    MdnsService,       // a service type it announces: "_googlecast._tcp"
    MdnsModel,         // a TXT record naming its model: "md=Chromecast", "model=MacBookPro18,1"
    SsdpServer,        // the SERVER header of its NOTIFY: "Linux/5.4 UPnP/1.0 MiniUPnPd/2.2"
    SsdpType,          // an NT device or service type: "urn:schemas-upnp-org:device:MediaRenderer:1"
    NetbiosSuffix,     // a name suffix it registered, two hex digits: "00", "20", "1c"
    LldpName,          // LLDP/CDP system name
    LldpDescription,   // LLDP system description or CDP platform and software
    LldpCapabilities,  // enabled capabilities, comma-separated: "bridge,router"
};

// One thing a device said, its value cleaned and bounded where it was heard.
struct TSignal {
    ESignal Kind = ESignal::DhcpRequestList;
    std::string Value;

    bool operator==(const TSignal&) const = default;
};

// Everything a device has said, the newest value per kind for single-valued kinds, a bounded set
// for the others (services, types, suffixes).
using TDeviceSignals = std::vector<TSignal>;

// The signal's name in the protocol, the store, the rules file and `--signals`: "dhcp-options",
// "dhcp-vendor", "dhcp-client-id", "dhcp6-options", "dhcp6-vendor", "mdns-service", "mdns-model",
// "ssdp-server", "ssdp-type", "netbios-suffix", "lldp-name", "lldp-description", "lldp-capabilities".
std::string_view SignalName(ESignal kind);
std::optional<ESignal> SignalFromName(std::string_view name);

}  // namespace brellion
