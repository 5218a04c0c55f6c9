#pragma once

#include <cstdint>

namespace brellion::listen {

// Opens a packet socket of type SOCK_DGRAM for the protocol on every interface, filtered in the
// kernel by attachFilter (which locks its filter) before it is bound, so that no other packet ever
// reaches it; its receive ring is set up later, once the capability is gone. The socket, or -1 with
// errno set.
int OpenFilteredSocket(int (*attachFilter)(int socket), std::uint16_t protocol);

}  // namespace brellion::listen
