#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brellion {

// A single-byte text of at most Capacity characters; a longer text keeps its first ones.
// The unused characters stay zero so that the defaulted comparison looks at the text only.
// The first Size bytes at a and b are equal. Compared a word at a time in registers, where a
// memcmp of an odd size would be a call.
template <std::size_t Size>
bool SameBytes(const void* a, const void* b)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= Size; i += 8) {
        std::uint64_t wordX = 0;
        std::uint64_t wordY = 0;
        std::memcpy(&wordX, x + i, 8);
        std::memcpy(&wordY, y + i, 8);
        differ |= wordX ^ wordY;
    }
    for (; i < Size; ++i)
        differ |= x[i] ^ y[i];
    return differ == 0;
}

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

// Equal texts have equal bytes, as their unused characters stay zero.
template <std::size_t Capacity>
bool SameText(const ShortText<Capacity>& a, const ShortText<Capacity>& b)
{
    return SameBytes<sizeof a>(&a, &b);
}

// A text without the blanks a listing pads its columns with.
inline std::string_view WithoutTrailingBlanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

using IPText = ShortText<15>;
using MACText = ShortText<17>;

}  // namespace brellion
