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

    // Sets the ring up on the socket; 0, or the error number of the refusal.
    int Attach(int socket);
    // Hands every frame of the blocks the kernel has filled to take, then gives the blocks back.
    void Drain(const TTake& take);

private:
    // 1 MiB of pinned kernel memory: a block holds some 100 ARP frames, the ring 64 timer periods of 4 ms.
    static constexpr std::size_t BlockSize = 16 * 1024;
    static constexpr std::size_t Blocks = 64;

    std::uint8_t* ring_ = nullptr;
    std::size_t next_ = 0;
};

}  // namespace brellion::listen
