#pragma once

#include <cstdint>
#include <unordered_map>

#include "autonames.h"
#include "makertable.h"
#include "neighbours6.h"
#include "recognition.h"
#include "signalbook.h"

namespace brellion {

// What is known of a device: its signals, its maker (none for a private or virtual address), its
// address's kind, its IPv6 interface identifiers' kinds, each once, and the name it gave itself
// that is trusted most.
TRecognitionInput RecognitionInputOf(std::uint64_t mac, const TMakerTable* makers, const TNeighbours6& neighbours,
                                     const TAutoNames& autoNames, const TSignalBook& heard);

// What each device is, recognised by the rules from what the parts hold, the kind the user chose
// winning; the parts must outlive the lookup.
TRecognitionLookup RecognitionLookup(const TRecognizer& recognizer, const TMakerTable* makers,
                                     const TNeighbours6& neighbours, const TAutoNames& autoNames,
                                     const TSignalBook& heard, const std::unordered_map<std::uint64_t, EKind>& chosen);

}  // namespace brellion
