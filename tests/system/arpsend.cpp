// Sends one gratuitous ARP request, tagged with a VLAN id when one is given, as a bare Ethernet
// frame: the network tests need tagged frames where no VLAN interface can be made.
// Usage: arpsend INTERFACE SENDER-IP [VLAN-ID]
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "arpsend: %s: %s\n", what, std::strerror(errno));
    return 1;
}

void Put16(std::vector<unsigned char>& frame, unsigned value)
{
    frame.push_back(static_cast<unsigned char>(value >> 8));
    frame.push_back(static_cast<unsigned char>(value));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: arpsend INTERFACE SENDER-IP [VLAN-ID]\n");
        return 2;
    }
    in_addr ip{};
    if (::inet_pton(AF_INET, argv[2], &ip) != 1) {
        std::fprintf(stderr, "arpsend: not an IPv4 address: %s\n", argv[2]);
        return 2;
    }
    const int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0)
        return Fail("socket");
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", argv[1]);
    if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0)
        return Fail(argv[1]);
    const auto* mac = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    const auto* sender = reinterpret_cast<const unsigned char*>(&ip.s_addr);

    std::vector<unsigned char> frame(6, 0xFF);
    frame.insert(frame.end(), mac, mac + 6);
    if (argc == 4) {
        Put16(frame, ETH_P_8021Q);
        Put16(frame, static_cast<unsigned>(std::atoi(argv[3])) & 0x0FFF);
    }
    Put16(frame, ETH_P_ARP);
    Put16(frame, 1);  // Ethernet
    Put16(frame, ETH_P_IP);
    frame.push_back(6);
    frame.push_back(4);
    Put16(frame, 1);  // request
    frame.insert(frame.end(), mac, mac + 6);
    frame.insert(frame.end(), sender, sender + 4);
    frame.insert(frame.end(), 6, 0);
    frame.insert(frame.end(), sender, sender + 4);

    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(::if_nametoindex(argv[1]));
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return Fail("sendto");
    return 0;
}
