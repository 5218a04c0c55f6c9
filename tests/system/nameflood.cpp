// Sends a steady mix of frames from a bounded set of devices, each from its own forged hardware
// address: in turn, device n's ARP request, its DHCP request with its host name and its multicast
// DNS announcement, the same each time, so that a listener hears known devices naming themselves
// again and again. Device n (0 to DEVICES-1) is 02-5e-00-00-00-n at 203.0.113.(1+n), "device-n".
// With "renaming", each frame is instead a device's DHCP request under a name it never gave before,
// "device-n-k", as a device that renames itself in a flood.
// Usage: nameflood INTERFACE FRAMES-PER-SECOND SECONDS DEVICES [renaming]
#include <algorithm>
#include <cstdio>
#include <linux/if_ether.h>
#include <string>
#include <vector>

#include "flood.h"
#include "namepacket.h"

namespace {

using namespace brellion::listen;
using namespace brellion::flood;

constexpr THardwareAddress EveryHost{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr THardwareAddress MdnsHosts{0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb};
// Each device has an address of its own in 203.0.113.0/24.
constexpr long MostDevices = 254;

struct TDevice {
    THardwareAddress MAC{};
    TIPv4 IP{};
    std::string Name;
};

// The IPv4 packet in an Ethernet frame, with the header checksum a receiving host's stack checks.
TBytes EthernetFrame(const THardwareAddress& to, const THardwareAddress& from, TBytes packet)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < (packet[0] & 0x0fu) * 4; i += 2)
        sum += static_cast<std::uint32_t>(packet[i] << 8 | packet[i + 1]);
    while (sum >> 16 != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    packet[10] = static_cast<std::uint8_t>(~sum >> 8);
    packet[11] = static_cast<std::uint8_t>(~sum);
    TBytes frame(to.begin(), to.end());
    frame.insert(frame.end(), from.begin(), from.end());
    Put16(frame, ETH_P_IP);
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

// A client's request for its address, with its identifier and the options it wants, as clients send.
TBytes DhcpRequest(const TDevice& device)
{
    const TBytes options = Join({MessageType(3),
                                 Option(61, Join({{1}, {device.MAC.begin(), device.MAC.end()}})),
                                 Option(50, {device.IP.begin(), device.IP.end()}),
                                 Option(12, Text(device.Name)),
                                 Option(55, {1, 3, 6, 15, 119, 252}),
                                 {DhcpEnd}});
    return EthernetFrame(EveryHost, device.MAC,
                         TUdpPacket{.Payload = TDhcpMessage{.Options = options, .Chaddr = device.MAC}.Bytes()}.Bytes());
}

// The host's address record, its reverse pointer and a web service on it, the later names pointing
// back at the first.
TBytes MdnsAnnouncement(const TDevice& device)
{
    const TIPv4& ip = device.IP;
    const std::string octets[4] = {std::to_string(ip[3]), std::to_string(ip[2]), std::to_string(ip[1]),
                                   std::to_string(ip[0])};
    const TBytes body =
        Join({Record(DnsName({device.Name, "local"}), 1, {ip.begin(), ip.end()}),
              Record(DnsName({octets[0], octets[1], octets[2], octets[3], "in-addr", "arpa"}), 12, Pointer(FirstName)),
              Record(DnsName({device.Name, "_http", "_tcp", "local"}), 33,
                     Join({{0, 0, 0, 0, 0, 80}, Pointer(FirstName)}))});
    const TUdpPacket packet{.Payload = TDnsMessage{.Answers = 3, .Body = body}.Bytes(),
                            .Source = ip,
                            .Destination = MdnsGroup,
                            .SourcePort = 5353,
                            .DestinationPort = 5353};
    return EthernetFrame(MdnsHosts, device.MAC, packet.Bytes());
}

}  // namespace

int main(int argc, char** argv)
{
    const bool renaming = argc == 6 && std::string(argv[5]) == "renaming";
    if (argc != 5 && !renaming) {
        std::fprintf(stderr, "usage: nameflood INTERFACE FRAMES-PER-SECOND SECONDS DEVICES [renaming]\n");
        return 2;
    }
    const long rate = Positive(argv[2]);
    const long seconds = Positive(argv[3]);
    const long devices = Positive(argv[4]);
    if (rate == 0 || seconds == 0 || devices == 0 || devices > MostDevices) {
        std::fprintf(stderr, "nameflood: the rate and the time must be positive, the devices from 1 to %ld\n",
                     MostDevices);
        return 2;
    }
    const TFrameSender sender("nameflood", argv[1]);
    if (!sender.Ready())
        return 1;
    std::vector<TBytes> frames;
    std::vector<TDevice> named;
    for (long n = 0; n < devices; ++n) {
        TBytes arp(ArpFrameSize);
        ForgeArp(arp.data(), static_cast<std::uint32_t>(n));
        TDevice device{.Name = "device-" + std::to_string(n)};
        std::copy_n(arp.begin() + 6, device.MAC.size(), device.MAC.begin());
        std::copy_n(arp.begin() + 28, device.IP.size(), device.IP.begin());
        frames.push_back(std::move(arp));
        frames.push_back(DhcpRequest(device));
        frames.push_back(MdnsAnnouncement(device));
        named.push_back(device);
    }
    const auto sent = SendPaced(rate, seconds, [&](std::uint32_t n) {
        if (!renaming)
            return sender.Send(frames[n % frames.size()]);
        TDevice device = named[n % named.size()];
        device.Name += "-" + std::to_string(n / named.size());
        return sender.Send(DhcpRequest(device));
    });
    if (!sent)
        return 1;
    std::printf("%u\n", *sent);
    return 0;
}
