#pragma once

#include <cstdint>

#include "receivering.h"

namespace brellion::listen {

// Opens a packet socket of type SOCK_DGRAM for the protocol on every interface, read through the
// ring and filtered in the kernel by attachFilter (which locks its filter) before it is bound, so
// that no other packet ever reaches the ring. The socket, or -1 with errno set.
int OpenFilteredSocket(TReceiveRing& ring, int (*attachFilter)(int socket), std::uint16_t protocol);

}  // namespace brellion::listen
