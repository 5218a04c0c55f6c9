#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brellion {

// Four decimal numbers of 0-255 parted by dots, blanks around allowed, as a << 24 | b << 16 | c << 8 | d.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);
std::string FormatIPv4(std::uint32_t ip);

}  // namespace brellion
