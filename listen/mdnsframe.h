#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devicesignals.h"
#include "hostname.h"
#include "linkfacts.h"

namespace brellion::listen {

// The name a multicast DNS response or announcement gives its sender, the IPv4 header first as a
// packet socket of type SOCK_DGRAM hands it over; frameSource is the frame's sender, whose name it
// is. The name is the first label of a "<name>.local" host name the message holds: an A record's
// owner that has the sender's address, else the target of a reverse PTR record for the sender's
// address, else an SRV record's target. Nothing for queries, for malformed messages and for
// messages that hold no such name.
std::optional<TSelfName> ParseMdnsFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                        const THardwareAddress& frameSource);

// What the same kind of message says of what its sender is: the service types it announces
// ("_ipp._tcp", from pointers of the service enumeration or of a type to its instance) and the TXT
// strings of its instances that name a model ("md=Chromecast", "model=MacBookPro18,1", "ty=...",
// "product=...", "am=..."), each once. Nothing for a message that names no sender.
std::vector<TSignal> ParseMdnsSignals(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                      const THardwareAddress& frameSource);

}  // namespace brellion::listen
