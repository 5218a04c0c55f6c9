#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brellion::listen {

// A packet socket and its spares: made alike while the capability is held, so that its receive
// ring can grow onto one later (see TReceiveRing).
struct TPacketSockets {
    // Bound to Protocol on every interface, or -1 with Error set.
    int Socket = -1;
    int Error = 0;
    // Filtered like it but bound to nothing, so that they receive nothing until a ring grows onto one.
    std::vector<int> Spares;
    std::uint16_t Protocol = 0;
};

// The spares each socket gets: growths of its ring, the last one to its ceiling.
inline constexpr std::size_t SpareSockets = 3;

// Opens a packet socket of type SOCK_DGRAM for the protocol on every interface, filtered in the
// kernel by attachFilter (which locks its filter; none when null) before it is bound, so that no
// other packet ever reaches it, and its spares; its receive ring is set up later, once the
// capability is gone.
TPacketSockets OpenFilteredSockets(int (*attachFilter)(int socket), std::uint16_t protocol);

}  // namespace brellion::listen
