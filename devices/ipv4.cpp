#include "ipv4.h"

namespace brellion {

std::optional<std::uint32_t> ParseIPv4(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint32_t ip = 0;
    int parts = 0;
    std::size_t at = 0;
    while (parts < 4) {
        unsigned part = 0;
        std::size_t digits = 0;
        // Three digits at most keep part below 1000. A fourth digit stays unread and then fails
        // the test for a dot or for the end of the text. Leading zeros are decimal, so 010 is 10.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits)
            part = part * 10 + static_cast<unsigned>(text[at] - '0');
        if (digits == 0 || part > 255)
            return std::nullopt;
        ip = ip << 8 | part;
        if (++parts < 4) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
    }
    if (at != text.size())
        return std::nullopt;
    return ip;
}

std::string FormatIPv4(std::uint32_t ip)
{
    return std::to_string(ip >> 24) + '.' + std::to_string(ip >> 16 & 0xff) + '.' + std::to_string(ip >> 8 & 0xff) +
           '.' + std::to_string(ip & 0xff);
}

}  // namespace brellion
