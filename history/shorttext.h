#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellion {

// A single-byte text of at most Capacity characters; a longer text keeps its first ones.
// The unused characters stay zero so that the defaulted comparison looks at the text only.
template <std::size_t Capacity>
struct ShortText {
    static_assert(Capacity < 256, "the length is kept in one byte");

    std::uint8_t Length = 0;
    std::array<char, Capacity> Chars{};

    ShortText() = default;
    ShortText(std::string_view text) { Assign(text); }  // NOLINT: converts like the texts it stands for

    void Assign(std::string_view text)
    {
        Length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
        Chars.fill('\0');
        std::copy_n(text.data(), Length, Chars.begin());
    }

    std::string_view View() const { return {Chars.data(), Length}; }

    bool operator==(const ShortText&) const = default;
};

using IPText = ShortText<15>;
using MACText = ShortText<17>;

}  // namespace brellion
