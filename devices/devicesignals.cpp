#include "devicesignals.h"

#include <array>
#include <utility>

namespace brellion {

namespace {

constexpr std::array<std::pair<ESignal, std::string_view>, 13> Names{{
    {ESignal::DhcpRequestList, "dhcp-options"},
    {ESignal::DhcpVendorClass, "dhcp-vendor"},
    {ESignal::DhcpClientId, "dhcp-client-id"},
    {ESignal::Dhcp6Options, "dhcp6-options"},
    {ESignal::Dhcp6VendorClass, "dhcp6-vendor"},
    {ESignal::MdnsService, "mdns-service"},
    {ESignal::MdnsModel, "mdns-model"},
    {ESignal::SsdpServer, "ssdp-server"},
    {ESignal::SsdpType, "ssdp-type"},
    {ESignal::NetbiosSuffix, "netbios-suffix"},
    {ESignal::LldpName, "lldp-name"},
    {ESignal::LldpDescription, "lldp-description"},
    {ESignal::LldpCapabilities, "lldp-capabilities"},
}};

}  // namespace

std::string_view SignalName(ESignal kind)
{
    for (const auto& [signal, name] : Names)
        if (signal == kind)
            return name;
    return {};
}

std::optional<ESignal> SignalFromName(std::string_view name)
{
    for (const auto& [signal, text] : Names)
        if (text == name)
            return signal;
    return std::nullopt;
}

}  // namespace brellion
