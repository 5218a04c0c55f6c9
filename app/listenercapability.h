#pragma once

namespace brellion {

// A collector given CAP_NET_RAW by its unit (as an ambient capability, since the unit sets
// no-new-privileges) keeps it only in its permitted set: the listener's file capability still takes
// effect at its start, while this process cannot use it without asking and the event command and
// capture scripts it starts get nothing. Returns false when the kernel refused; nothing to do for root
// or a process without the capability.
bool KeepRawNetworkForTheListener();

}  // namespace brellion
