#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <optional>
#include <span>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// What the flooding senders share: a steady pace, and frames sent whole out of one interface.
namespace brellion::flood {

// Calls send(n) for n = 0, 1, ... at rate calls a second for the given seconds, a millisecond's
// share at a time, so that the rate holds without a timer per call. The calls made, or nothing
// once one failed (it told why).
template <class TSend>
std::optional<std::uint32_t> SendPaced(long rate, long seconds, TSend send)
{
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t sent = 0;
    for (long tick = 0; tick < seconds * 1000; ++tick) {
        for (const auto due = static_cast<std::uint32_t>((tick + 1) * rate / 1000); sent < due; ++sent)
            if (!send(sent))
                return std::nullopt;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(tick + 1));
    }
    return sent;
}

// Reads a positive count from the command line; 0 for anything else.
inline long Positive(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : 0;
}

// A packet socket that sends Ethernet frames as built, their source addresses included, out of one
// interface. A failure is told on standard error under the program's name.
class TFrameSender final {
public:
    TFrameSender(const char* program, const char* interface) : program_(program), fd_(::socket(AF_PACKET, SOCK_RAW, 0))
    {
        to_.sll_family = AF_PACKET;
        to_.sll_ifindex = static_cast<int>(::if_nametoindex(interface));
        to_.sll_halen = 6;
        if (fd_ < 0 || to_.sll_ifindex == 0)
            std::fprintf(stderr, "%s: %s: %s\n", program, interface, std::strerror(fd_ < 0 ? errno : ENODEV));
    }
    TFrameSender(const TFrameSender&) = delete;
    TFrameSender& operator=(const TFrameSender&) = delete;
    ~TFrameSender()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool Ready() const { return fd_ >= 0 && to_.sll_ifindex != 0; }

    // A full queue drops the frame, as a busy link does; any other failure ends the flood.
    bool Send(std::span<const std::uint8_t> frame) const
    {
        if (::sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0 ||
            errno == ENOBUFS)
            return true;
        std::fprintf(stderr, "%s: sendto: %s\n", program_, std::strerror(errno));
        return false;
    }

private:
    const char* program_;
    int fd_;
    sockaddr_ll to_{};
};

constexpr std::size_t ArpFrameSize = 42;

// A gratuitous ARP request from 02-5e-xx-xx-xx-xx, a locally administered address numbered by n,
// for 203.0.113.(1 + n % 254).
inline void ForgeArp(std::uint8_t* frame, std::uint32_t n)
{
    const std::uint8_t mac[6] = {0x02,
                                 0x5e,
                                 static_cast<std::uint8_t>(n >> 24),
                                 static_cast<std::uint8_t>(n >> 16),
                                 static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n)};
    const std::uint8_t ip[4] = {203, 0, 113, static_cast<std::uint8_t>(1 + n % 254)};
    std::memset(frame, 0xFF, 6);
    std::memcpy(frame + 6, mac, 6);
    const std::uint8_t header[10] = {
        ETH_P_ARP >> 8, ETH_P_ARP & 0xFF, 0, 1, ETH_P_IP >> 8, ETH_P_IP & 0xFF, 6, 4, 0, 1};
    std::memcpy(frame + 12, header, sizeof header);
    std::memcpy(frame + 22, mac, 6);
    std::memcpy(frame + 28, ip, 4);
    std::memset(frame + 32, 0, 6);
    std::memcpy(frame + 38, ip, 4);
}

}  // namespace brellion::flood
