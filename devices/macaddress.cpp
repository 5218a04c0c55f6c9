#include "macaddress.h"

#include "textchars.h"

namespace brellion {

std::optional<std::uint64_t> ParseMAC(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return std::nullopt;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 3 == 2) {
            if (text[i] != text[2])
                return std::nullopt;
            continue;
        }
        const int digit = HexDigit(text[i]);
        if (digit < 0)
            return std::nullopt;
        bits = bits << 4 | static_cast<std::uint64_t>(digit);
    }
    return bits;
}

std::string FormatMAC(std::uint64_t bits)
{
    constexpr char Digits[] = "0123456789abcdef";
    std::string text(17, '-');
    for (int pair = 0; pair < 6; ++pair) {
        const auto byte = static_cast<unsigned>(bits >> (40 - 8 * pair)) & 0xFF;
        text[pair * 3] = Digits[byte >> 4];
        text[pair * 3 + 1] = Digits[byte & 0xF];
    }
    return text;
}

}  // namespace brellion
