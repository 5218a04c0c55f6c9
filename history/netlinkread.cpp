/*
 * Splits a netlink datagram into messages and reads one neighbour from a message's payload.
 * NetlinkMessages walks the headers, and ParseNeighbourFields walks the attributes behind the
 * ndmsg in the same way. Payloads and the hardware address are views into the caller's datagram,
 * which must outlive them.
 */
#include "netlinkread.h"

#include <cstring>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace brellion {
namespace {

template <typename Record>
bool ReadAt(std::span<const std::byte> bytes, std::size_t offset, Record& record)
{
    // The offset is tested first, so that the subtraction cannot wrap.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Record))
        return false;
    // Copied rather than cast, as the bytes need not be aligned for Record.
    std::memcpy(&record, bytes.data() + offset, sizeof(Record));
    return true;
}

constexpr std::size_t Aligned(std::size_t length)
{
    // Rounds up to the four-byte boundary netlink records start on: 5 gives 8, 8 stays 8.
    return (length + 3) & ~std::size_t{3};
}

}  // namespace

std::vector<TNetlinkMessage> NetlinkMessages(std::span<const std::byte> datagram)
{
    std::vector<TNetlinkMessage> messages;
    for (std::size_t offset = 0; offset < datagram.size();) {
        nlmsghdr header{};
        // A length below the header's would wrap the payload size, and a zero one would never
        // advance the loop.
        if (!ReadAt(datagram, offset, header) || header.nlmsg_len < sizeof(nlmsghdr) ||
            header.nlmsg_len > datagram.size() - offset)
            break;
        messages.push_back({header, datagram.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN)});
        // Padding after the last message may be absent; the offset then passes the end and the
        // loop stops.
        offset += Aligned(header.nlmsg_len);
    }
    return messages;
}

std::optional<TNeighbourFields> ParseNeighbourFields(std::span<const std::byte> payload)
{
    ndmsg header{};
    if (!ReadAt(payload, 0, header) || (header.ndm_family != AF_INET && header.ndm_family != AF_INET6))
        return std::nullopt;
    TNeighbourFields fields;
    fields.State = header.ndm_state;
    fields.IPv6 = header.ndm_family == AF_INET6;
    const std::size_t ipSize = fields.IPv6 ? 16 : 4;
    bool hasIP = false;
    for (std::size_t offset = Aligned(sizeof(ndmsg)); offset < payload.size();) {
        rtattr attribute{};
        if (!ReadAt(payload, offset, attribute) || attribute.rta_len < sizeof(rtattr) ||
            attribute.rta_len > payload.size() - offset)
            return std::nullopt;
        const auto value = payload.subspan(offset + sizeof(rtattr), attribute.rta_len - sizeof(rtattr));
        if (attribute.rta_type == NDA_DST) {
            // The exact size also keeps the copy within the 16 bytes of IP.
            if (value.size() != ipSize)
                return std::nullopt;
            std::memcpy(fields.IP.data(), value.data(), value.size());
            hasIP = true;
        } else if (attribute.rta_type == NDA_LLADDR) {
            fields.Hardware = value;
        } else if (attribute.rta_type == NDA_CACHEINFO) {
            nda_cacheinfo cache{};
            if (!ReadAt(value, 0, cache))
                return std::nullopt;
            fields.ConfirmedTicksAgo = cache.ndm_confirmed;
        }
        offset += Aligned(attribute.rta_len);
    }
    // An IP of zeros is still an IP, so its presence is tracked apart from its value.
    if (!hasIP)
        return std::nullopt;
    return fields;
}

}  // namespace brellion
