#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <linux/if_packet.h>
#include <span>
#include <unordered_set>
#include <vector>

#include "allmulticast.h"

namespace brellion::listen {

// Where the kernel puts a frame's network header in a TPACKET_V2 slot of a SOCK_DGRAM socket:
// its header and address aligned, then 16 bytes kept for a link header.
inline constexpr std::size_t SlotNetworkOffset = TPACKET_ALIGN(TPACKET2_HDRLEN) + 16;
// A slot for frames whose network part needs that many bytes; the kernel cuts a longer one short.
constexpr std::size_t SlotFor(std::size_t networkBytes)
{
    return TPACKET_ALIGN(SlotNetworkOffset + networkBytes);
}

// The kernel's ring of received frames on a packet socket (TPACKET_V2), mapped into the process:
// thousands of frames wait there for the next wake-up, each handed over as soon as it is written.
// It can grow while it runs, onto a spare socket opened while the capability was held (a socket
// needs it only to be made, not to be bound, filtered or given a ring): the spare gets the larger
// ring and is bound, then the old ring is drained to empty and closed. A frame heard in that moment
// reaches both; its second copy is passed over, as a forged sender heard twice would count as one
// heard again.
class TReceiveRing final {
public:
    using TTake = std::function<void(std::span<const std::uint8_t> frame, const sockaddr_ll& from)>;

    // The socket, bound to protocol, and spares made like it but receiving nothing yet; -1 for none.
    TReceiveRing(int socket, std::vector<int> spares, std::uint16_t protocol, std::size_t slotBytes,
                 TAllMulticast& multicast);
    TReceiveRing(const TReceiveRing&) = delete;
    TReceiveRing& operator=(const TReceiveRing&) = delete;
    ~TReceiveRing();

    int Socket() const { return live_.Socket; }
    std::size_t Spares() const { return spares_.size(); }
    std::size_t Bytes() const { return live_.Bytes; }
    // Sets a ring of about that many bytes up on the socket; 0, or the error number of the refusal.
    int Attach(std::size_t bytes);
    // Hands every frame the kernel has written to take (those of a ring being left first) and gives
    // the slots back; the frames handed.
    std::size_t Drain(const TTake& take);
    // Moves to a ring of about that many bytes on the next spare, both rings taking frames until
    // Retire; 0, or the error number of the refusal, with the old ring left as it was.
    int Grow(std::size_t bytes);
    // Closes the ring left by Grow, which Drain must have emptied.
    void Retire();
    // Closes the sockets left spare, when the ring is to grow no more.
    void DropSpares();
    // Closes everything.
    void Close();
    // The frames the kernel dropped for want of room since the last asking, of every ring.
    std::uint64_t TakeDropped();

private:
    struct TMapped {
        int Socket = -1;
        std::uint8_t* Ring = nullptr;
        std::size_t Bytes = 0;
        std::size_t SlotsPerBlock = 0;
        std::size_t Slots = 0;
        std::size_t Next = 0;
    };

    int Map(TMapped& mapped, std::size_t bytes) const;
    // Frames of one ring while a growth runs are noted in mine, and passed over when theirs holds
    // them already.
    std::size_t DrainMapped(TMapped& mapped, const TTake& take, std::unordered_multiset<std::uint64_t>* mine,
                            std::unordered_multiset<std::uint64_t>* theirs) const;
    void Unmap(TMapped& mapped);

    TMapped live_;
    TMapped leaving_;
    std::vector<int> spares_;
    std::uint16_t protocol_;
    std::size_t slotBytes_;
    std::uint64_t carriedDrops_ = 0;
    // The frames taken from each ring since a growth began, by their hash, until some time after it ended.
    bool growing_ = false;
    std::unordered_multiset<std::uint64_t> fromLeaving_;
    std::unordered_multiset<std::uint64_t> fromLive_;
    std::chrono::steady_clock::time_point retired_;
    TAllMulticast& multicast_;
};

}  // namespace brellion::listen
