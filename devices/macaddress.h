#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brellion {

// Six pairs of hex digits, all parted by '-' or all by ':', in any letter case, blanks around
// allowed; the 48 bits they stand for.
std::optional<std::uint64_t> ParseMAC(std::string_view text);

// The address as "00-0c-29-aa-bb-cc".
std::string FormatMAC(std::uint64_t bits);

}  // namespace brellion
