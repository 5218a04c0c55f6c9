#include "ipv6.h"

#include <arpa/inet.h>
#include <cstring>

namespace brellion {

std::optional<TIPv6> ParseIPv6(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // inet_pton reads up to a NUL, so one inside the text would cut it short.
    // An empty text may have no bytes at all to copy from.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    char terminated[INET6_ADDRSTRLEN] = {};
    std::memcpy(terminated, text.data(), text.size());
    TIPv6 ip{};
    if (::inet_pton(AF_INET6, terminated, ip.data()) != 1)
        return std::nullopt;
    return ip;
}

std::string FormatIPv6(const TIPv6& ip)
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, ip.data(), text, sizeof text);
    return text;
}

}  // namespace brellion
