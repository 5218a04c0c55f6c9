// Sends one message in which a device names itself, from ordinary UDP sockets, for the namespace
// tests: namesend dhcp|mdns|netbios NAME IP MAC [BROADCAST], or namesend ssdp FILE IP MAC
//   dhcp     a DHCP REQUEST for IP with the host name, chaddr MAC, from port 68 to 255.255.255.255:67
//   mdns     an announcement of NAME.local at IP, from port 5353 to 224.0.0.251:5353 out of IP
//   netbios  a registration of NAME for IP, from port 137 to BROADCAST:137
//   ssdp     the announcement FILE holds, as it is, from port 1900 to 239.255.255.250:1900 out of IP
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "namepacket.h"

namespace {

using namespace brellion::listen;

int Usage()
{
    std::fprintf(stderr, "usage: namesend dhcp|mdns|netbios NAME IP MAC [BROADCAST], namesend ssdp FILE IP MAC\n");
    return 2;
}

bool ReadMAC(const char* text, THardwareAddress& mac)
{
    unsigned octets[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &octets[0], &octets[1], &octets[2], &octets[3], &octets[4],
                    &octets[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<std::uint8_t>(octets[i]);
    return true;
}

int Send(const TBytes& message, std::uint16_t fromPort, in_addr from, in_addr to, std::uint16_t toPort)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Multicast leaves by the interface of the address, with no route needed.
    ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(fromPort);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(toPort);
    remote.sin_addr = to;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::sendto(s, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) !=
            static_cast<ssize_t>(message.size())) {
        std::perror("namesend");
        return 1;
    }
    ::close(s);
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        return Usage();
    const std::string kind = argv[1];
    const std::string name = argv[2];
    in_addr ip{};
    THardwareAddress mac{};
    if (::inet_pton(AF_INET, argv[3], &ip) != 1 || !ReadMAC(argv[4], mac))
        return Usage();
    TIPv4 address;
    std::memcpy(address.data(), &ip, 4);
    in_addr to{};
    if (kind == "dhcp") {
        const TBytes message =
            TDhcpMessage{
                Join({MessageType(3), Option(50, {address.begin(), address.end()}), Option(12, Text(name)), {DhcpEnd}}),
                1,
                1,
                6,
                NoIP,
                mac}
                .Bytes();
        to.s_addr = INADDR_BROADCAST;
        return Send(message, 68, ip, to, 67);
    }
    if (kind == "mdns") {
        const TBytes message =
            TDnsMessage{.Body = Record(DnsName({name, "local"}), 1, {address.begin(), address.end()})}.Bytes();
        ::inet_pton(AF_INET, "224.0.0.251", &to);
        return Send(message, 5353, ip, to, 5353);
    }
    if (kind == "ssdp") {
        std::ifstream file(name, std::ios::binary);
        const TBytes message{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (!file.is_open() || message.empty())
            return Usage();
        ::inet_pton(AF_INET, "239.255.255.250", &to);
        return Send(message, 1900, ip, to, 1900);
    }
    if (kind == "netbios" && argc == 6 && ::inet_pton(AF_INET, argv[5], &to) == 1)
        return Send(Registration(name, 0x00, address).Bytes(), 137, ip, to, 137);
    return Usage();
}
