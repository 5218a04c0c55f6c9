#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <vector>

namespace brellion {

// Netlink datagrams as the kernel sends them, built byte by byte.
using TBytes = std::vector<std::byte>;

inline void Append(TBytes& bytes, const void* data, std::size_t size)
{
    const auto* from = static_cast<const std::byte*>(data);
    bytes.insert(bytes.end(), from, from + size);
    bytes.resize((bytes.size() + 3) & ~std::size_t{3});
}

struct TAttribute {
    unsigned short Type = 0;
    std::vector<std::uint8_t> Payload;
};

inline void AppendAttribute(TBytes& bytes, const TAttribute& attribute)
{
    rtattr header{static_cast<unsigned short>(sizeof(rtattr) + attribute.Payload.size()), attribute.Type};
    TBytes whole(sizeof header);
    std::memcpy(whole.data(), &header, sizeof header);
    const auto* from = reinterpret_cast<const std::byte*>(attribute.Payload.data());
    whole.insert(whole.end(), from, from + attribute.Payload.size());
    Append(bytes, whole.data(), whole.size());
}

// An NDA_CACHEINFO attribute: confirmed, used and updated that many ticks ago.
inline TAttribute CacheInfo(std::uint32_t confirmedTicksAgo)
{
    const nda_cacheinfo cache{confirmedTicksAgo, confirmedTicksAgo, confirmedTicksAgo, 1};
    const auto* from = reinterpret_cast<const std::uint8_t*>(&cache);
    return {NDA_CACHEINFO, std::vector<std::uint8_t>(from, from + sizeof cache)};
}

// One message; a neighbour's IP and hardware address are left out when empty.
inline TBytes Message(unsigned short type, unsigned char family, std::uint16_t state,
                      const std::vector<std::uint8_t>& ip, const std::vector<std::uint8_t>& hardware,
                      const std::vector<TAttribute>& more = {})
{
    TBytes body;
    ndmsg neighbour{};
    neighbour.ndm_family = family;
    neighbour.ndm_state = state;
    neighbour.ndm_ifindex = 2;
    Append(body, &neighbour, sizeof neighbour);
    if (!ip.empty())
        AppendAttribute(body, {NDA_DST, ip});
    if (!hardware.empty())
        AppendAttribute(body, {NDA_LLADDR, hardware});
    for (const TAttribute& attribute : more)
        AppendAttribute(body, attribute);
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + body.size());
    header.nlmsg_type = type;
    TBytes message;
    Append(message, &header, sizeof header);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

inline TBytes operator+(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace brellion
