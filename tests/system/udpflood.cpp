// Sends UDP datagrams of one size to an address and port at a steady rate from an ordinary socket:
// traffic that names nobody, as a stream or a backup brings. Prints the datagrams sent and the
// seconds they took.
// Usage: udpflood ADDRESS PORT SIZE DATAGRAMS-PER-SECOND SECONDS
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <vector>

#include "flood.h"

int main(int argc, char** argv)
{
    using namespace brellion::flood;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    const long port = argc == 6 ? Positive(argv[2]) : 0;
    const long size = argc == 6 ? Positive(argv[3]) : 0;
    const long rate = argc == 6 ? Positive(argv[4]) : 0;
    const long seconds = argc == 6 ? Positive(argv[5]) : 0;
    if (argc != 6 || ::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1 || port > 65535 || size > 65507 || rate == 0 ||
        seconds == 0 || port == 0 || size == 0) {
        std::fprintf(stderr, "usage: udpflood ADDRESS PORT SIZE DATAGRAMS-PER-SECOND SECONDS\n");
        return 2;
    }
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // Unconnected, so that the port unreachable a host answers with fails no later send.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("udpflood: socket");
        return 1;
    }
    const std::vector<std::uint8_t> datagram(static_cast<std::size_t>(size), 0x5a);
    const auto start = std::chrono::steady_clock::now();
    const auto sent = SendPaced(rate, seconds, [&](std::uint32_t) {
        if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            return true;
        std::perror("udpflood: sendto");
        return false;
    });
    if (!sent)
        return 1;
    std::printf("%u %.3f\n", *sent, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
