#include "devicename.h"

namespace brellion {

std::optional<std::size_t> UTF8Characters(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || lead < 0xC2 || i + length > text.size())
            return std::nullopt;
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return std::nullopt;
        i += length;
    }
    return characters;
}

std::string DeviceNameProblem(const TDeviceName& device)
{
    const auto characters = UTF8Characters(device.Name);
    if (!characters)
        return "the name is not valid UTF-8 text";
    if (*characters > MaxNameCharacters)
        return "the name has " + std::to_string(*characters) + " characters, more than " +
               std::to_string(MaxNameCharacters);
    if (!UTF8Characters(device.Note))
        return "the note is not valid UTF-8 text";
    return {};
}

}  // namespace brellion
