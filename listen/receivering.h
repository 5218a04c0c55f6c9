#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <linux/if_packet.h>
#include <span>

namespace brellion::listen {

// The kernel's ring of received frames on a packet socket (TPACKET_V3), mapped into the process:
// thousands of frames wait there for the next wake-up rather than the few hundred a socket buffer
// holds, and a busy segment costs one wake-up per block of frames, not per frame.
class TReceiveRing final {
public:
    using TTake = std::function<void(std::span<const std::uint8_t> frame, const sockaddr_ll& from)>;

    TReceiveRing() = default;
    TReceiveRing(const TReceiveRing&) = delete;
    TReceiveRing& operator=(const TReceiveRing&) = delete;
    ~TReceiveRing();

    // Sets a ring of that many bytes (whole blocks, at least one) up on the socket; 0, or the error
    // number of the refusal.
    int Attach(int socket, std::size_t bytes);
    // Hands every frame of the blocks the kernel has filled to take, then gives the blocks back.
    void Drain(const TTake& take);

private:
    // A block holds some 110 ARP frames of 144 bytes with their headers, handed over when full or
    // after its timer of 4 ms: a ring of 8 MiB holds 512 timer periods, and 57,000 ARP frames.
    static constexpr std::size_t BlockSize = 16 * 1024;

    std::size_t blocks_ = 0;
    std::uint8_t* ring_ = nullptr;
    std::size_t next_ = 0;
};

}  // namespace brellion::listen
