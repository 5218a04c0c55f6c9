#include "authority.h"

#include <charconv>

namespace brellion {

std::optional<TAuthority> SplitAuthority(std::string_view authority, std::string& problem)
{
    TAuthority split;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            problem = "has no closing ']'";
            return std::nullopt;
        }
        split.Host = authority.substr(1, close - 1);
        authority.remove_prefix(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        split.Host = authority.substr(0, colon);
        authority.remove_prefix(colon == std::string_view::npos ? authority.size() : colon);
    }
    if (authority.starts_with(':')) {
        authority.remove_prefix(1);
        int port = 0;
        const auto [end, error] = std::from_chars(authority.data(), authority.data() + authority.size(), port);
        if (error != std::errc() || end != authority.data() + authority.size() || port < 1 || port > 65535) {
            problem = "has no valid port";
            return std::nullopt;
        }
        split.Port = port;
    } else if (!authority.empty()) {
        problem = "is not host:port";
        return std::nullopt;
    }
    if (split.Host.empty()) {
        problem = "names no host";
        return std::nullopt;
    }
    return split;
}

}  // namespace brellion
