/*
 * Checks the names and notes given to devices and spells out control characters so they can be
 * shown. UTF8Characters validates and counts in one pass, DeviceNameProblem builds on it, and
 * GivenNameProblem adds a ban on control characters in the name. Both problem functions return an
 * empty text when nothing is wrong.
 */
#include "devicename.h"

#include <cstdio>

namespace brellion {
namespace {

// The length of the control character at the start of text: 1 for C0 or DEL, 2 for C1 in UTF-8,
// 0 for none.
std::size_t ControlLength(std::string_view text)
{
    // The text must not be empty; the callers pass only positions before its end.
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F)
        return 1;
    if (first == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) >= 0x80 &&
        static_cast<unsigned char>(text[1]) <= 0x9F)
        return 2;
    return 0;
}

std::string ControlCode(std::string_view control)
{
    // For the two-byte form the second byte equals the code point: C2 85 is U+0085.
    const unsigned code =
        control.size() == 1 ? static_cast<unsigned char>(control[0]) : static_cast<unsigned char>(control[1]);
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

}  // namespace

std::optional<std::size_t> UTF8Characters(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0 marks a byte from 80 to BF, which can only continue a character.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || lead < 0xC2 || i + length > text.size())
            return std::nullopt;
        // Strips the length bits from the lead byte. For E2 82 AC the length is 3 and the mask
        // 0x0F, which leaves 2; six bits from each further byte make it 0x82, then 0x20AC.
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Least is indexed by length, so E0 80 80, which decodes to 0, falls below 0x800 and is
        // refused.
        if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return std::nullopt;
        i += length;
    }
    return characters;
}

std::string DeviceNameProblem(const TDeviceName& device)
{
    const auto characters = UTF8Characters(device.Name);
    // Tests whether there is a count, not whether it is 0, so an empty name passes.
    if (!characters)
        return "the name is not valid UTF-8 text";
    if (*characters > MaxNameCharacters)
        return "the name has " + std::to_string(*characters) + " characters, more than " +
               std::to_string(MaxNameCharacters);
    if (!UTF8Characters(device.Note))
        return "the note is not valid UTF-8 text";
    return {};
}

std::string GivenNameProblem(const TDeviceName& device)
{
    if (std::string problem = DeviceNameProblem(device); !problem.empty())
        return problem;
    // Going byte by byte finds no false match: the name is valid UTF-8 by now, and C2 never
    // continues a character.
    for (std::size_t i = 0; i < device.Name.size(); ++i)
        if (const std::size_t length = ControlLength(std::string_view(device.Name).substr(i)))
            return "the name holds the control character " + ControlCode(device.Name.substr(i, length));
    return {};
}

std::string EscapedControls(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = ControlLength(text.substr(i));
        if (length == 0) {
            escaped += text[i];
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, length == 1 ? "\\x%02x" : "\\u%04x",
                      static_cast<unsigned char>(text[i + length - 1]));
        escaped += code;
        // The loop's own step covers the remaining byte.
        i += length - 1;
    }
    return escaped;
}

}  // namespace brellion
