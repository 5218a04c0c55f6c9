#pragma once

#include <cstdint>

#include "autonames.h"
#include "makertable.h"
#include "neighbours6.h"
#include "recognition.h"

namespace brellion {

// What is known of a device besides its signals: its maker (none for a private or virtual
// address), its address's kind, its IPv6 interface identifiers' kinds, each once, and the name
// it gave itself that is trusted most.
TRecognitionInput RecognitionInputOf(std::uint64_t mac, const TMakerTable* makers, const TNeighbours6& neighbours,
                                     const TAutoNames& autoNames);

}  // namespace brellion
