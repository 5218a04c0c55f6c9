#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brellion {

// An IPv6 address in network order, first octet first.
using TIPv6 = std::array<std::uint8_t, 16>;

// The address as inet_pton reads it (hex groups, "::", a dotted IPv4 at the end), blanks around
// allowed; no zone ("%eth0") and no prefix length.
std::optional<TIPv6> ParseIPv6(std::string_view text);
// RFC 5952's text: lower case, the longest run of zero groups shortened to "::".
std::string FormatIPv6(const TIPv6& ip);

}  // namespace brellion
