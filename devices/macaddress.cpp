/*
 * Converts MAC addresses between text and the low 48 bits of an integer, the first octet highest.
 * ParseMAC looks its digits up in a table filled at compile time.
 */
#include "macaddress.h"

#include <array>

#include "textchars.h"

namespace brellion {

namespace {

// Each character's hex value, or NotHex.
constexpr std::uint8_t NotHex = 0x10;
constexpr auto HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        const int digit = HexDigit(static_cast<char>(c));
        values[static_cast<std::size_t>(c)] = digit < 0 ? NotHex : static_cast<std::uint8_t>(digit);
    }
    return values;
}();

}  // namespace

std::optional<std::uint64_t> ParseMAC(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return std::nullopt;
    // A pair at a time, its faults gathered rather than tested: a check parses every listed address.
    std::uint64_t bits = 0;
    unsigned faults = 0;
    for (std::size_t pair = 0; pair < 6; ++pair) {
        // The cast keeps a byte of 0x80 or more from becoming a negative index where char is
        // signed.
        const unsigned high = HexValues[static_cast<unsigned char>(text[3 * pair])];
        const unsigned low = HexValues[static_cast<unsigned char>(text[3 * pair + 1])];
        // NotHex is the bit just above a digit's four, so one bad character leaves it set whatever
        // is ORed in later.
        faults |= high | low;
        // Each separator must equal the first, so a mix of '-' and ':' fails. The last pair has
        // none after it.
        if (pair < 5)
            faults |= text[3 * pair + 2] != text[2] ? NotHex : 0u;
        bits = bits << 8 | (high & 0xF) << 4 | (low & 0xF);
    }
    if ((faults & NotHex) != 0)
        return std::nullopt;
    return bits;
}

std::string FormatMAC(std::uint64_t bits)
{
    constexpr char Digits[] = "0123456789abcdef";
    std::string text(17, '-');
    for (int pair = 0; pair < 6; ++pair) {
        // The shift runs from 40 for the first pair down to 0 for the last; bits above the 48 are
        // ignored.
        const auto byte = static_cast<unsigned>(bits >> (40 - 8 * pair)) & 0xFF;
        text[pair * 3] = Digits[byte >> 4];
        text[pair * 3 + 1] = Digits[byte & 0xF];
    }
    return text;
}

}  // namespace brellion
