/*
 * Turns netlink datagrams into neighbour events and tells which bring news. ParseNeighbourMessages
 * keeps additions and deletions whose fields parse. TNeighbourTable::Note weighs an event against
 * the hardware address last stored for its IP, so events must reach it in the order they came.
 */
#include "neighbourmessage.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>

#include "netlinkread.h"

namespace brellion {

std::vector<TNeighbourEvent> ParseNeighbourMessages(std::span<const std::byte> datagram)
{
    std::vector<TNeighbourEvent> events;
    for (const TNetlinkMessage& message : NetlinkMessages(datagram)) {
        if (message.Header.nlmsg_type != RTM_NEWNEIGH && message.Header.nlmsg_type != RTM_DELNEIGH)
            continue;
        const auto fields = ParseNeighbourFields(message.Payload);
        if (!fields)
            continue;
        // The fields only view the datagram; the event copies the bytes, so it may outlive the
        // buffer.
        const auto* hardware = reinterpret_cast<const std::uint8_t*>(fields->Hardware.data());
        events.push_back({message.Header.nlmsg_type == RTM_DELNEIGH, fields->IP,
                          std::vector<std::uint8_t>(hardware, hardware + fields->Hardware.size()), fields->State,
                          fields->IPv6});
    }
    return events;
}

bool UsableNeighbourState(std::uint16_t state)
{
    return (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP)) != 0;
}

bool TNeighbourTable::Note(const TNeighbourEvent& event)
{
    // An IPv6 multicast group has an entry of its own, which is no device.
    const bool multicast = event.IPv6 && event.IP[0] == 0xff;
    if (event.Deleted || multicast || !UsableNeighbourState(event.State) || event.Hardware.empty()) {
        // A neighbour that merely becomes unusable stays listed, so its return with the same
        // hardware address is no news; after a deletion it is.
        if (event.Deleted)
            known_.erase({event.IPv6, event.IP});
        return false;
    }
    // The family is in the key because a zero-padded IPv4 can equal an IPv6 address byte for byte.
    auto [place, added] = known_.try_emplace(std::pair{event.IPv6, event.IP}, event.Hardware);
    if (added)
        return true;
    if (place->second == event.Hardware)
        return false;
    place->second = event.Hardware;
    return true;
}

}  // namespace brellion
