#include "neighbourmessage.h"

#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace brellion {
namespace {

template <typename Record>
bool ReadAt(std::span<const std::byte> bytes, std::size_t offset, Record& record)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Record))
        return false;
    std::memcpy(&record, bytes.data() + offset, sizeof(Record));
    return true;
}

constexpr std::size_t Aligned(std::size_t length)
{
    return (length + 3) & ~std::size_t{3};
}

bool ParseNeighbour(std::span<const std::byte> message, bool deleted, TNeighbourEvent& event)
{
    ndmsg header{};
    if (!ReadAt(message, 0, header) || header.ndm_family != AF_INET)
        return false;
    event.Deleted = deleted;
    event.State = header.ndm_state;
    bool hasIP = false;
    for (std::size_t offset = Aligned(sizeof(ndmsg)); offset < message.size();) {
        rtattr attribute{};
        if (!ReadAt(message, offset, attribute) || attribute.rta_len < sizeof(rtattr) ||
            attribute.rta_len > message.size() - offset)
            return false;
        const auto payload = message.subspan(offset + sizeof(rtattr), attribute.rta_len - sizeof(rtattr));
        if (attribute.rta_type == NDA_DST) {
            if (payload.size() != event.IP.size())
                return false;
            std::memcpy(event.IP.data(), payload.data(), payload.size());
            hasIP = true;
        } else if (attribute.rta_type == NDA_LLADDR) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
            event.Hardware.assign(bytes, bytes + payload.size());
        }
        offset += Aligned(attribute.rta_len);
    }
    return hasIP;
}

}  // namespace

std::vector<TNeighbourEvent> ParseNeighbourMessages(std::span<const std::byte> datagram)
{
    std::vector<TNeighbourEvent> events;
    for (std::size_t offset = 0; offset < datagram.size();) {
        nlmsghdr header{};
        if (!ReadAt(datagram, offset, header) || header.nlmsg_len < sizeof(nlmsghdr) ||
            header.nlmsg_len > datagram.size() - offset)
            break;
        if (header.nlmsg_type == RTM_NEWNEIGH || header.nlmsg_type == RTM_DELNEIGH) {
            const auto body = datagram.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
            TNeighbourEvent event;
            if (ParseNeighbour(body, header.nlmsg_type == RTM_DELNEIGH, event))
                events.push_back(std::move(event));
        }
        offset += Aligned(header.nlmsg_len);
    }
    return events;
}

bool UsableNeighbourState(std::uint16_t state)
{
    return (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP)) != 0;
}

bool TNeighbourTable::Note(const TNeighbourEvent& event)
{
    if (event.Deleted || !UsableNeighbourState(event.State) || event.Hardware.empty()) {
        if (event.Deleted)
            known_.erase(event.IP);
        return false;
    }
    auto [place, added] = known_.try_emplace(event.IP, event.Hardware);
    if (added)
        return true;
    if (place->second == event.Hardware)
        return false;
    place->second = event.Hardware;
    return true;
}

}  // namespace brellion
