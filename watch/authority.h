#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brellion {

// The host and port of a URL's authority, once any user is taken off.
struct TAuthority {
    std::string Host;
    std::optional<int> Port;

    bool operator==(const TAuthority&) const = default;
};

// "host", "host:port", "[IPv6]" or "[IPv6]:port", the port 1 to 65535; none for anything else, with
// the problem in words that follow the address named ("has no valid port").
std::optional<TAuthority> SplitAuthority(std::string_view authority, std::string& problem);

}  // namespace brellion
