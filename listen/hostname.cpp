#include "hostname.h"

#include <algorithm>

namespace brellion::listen {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0 for a broken one:
// overlong forms, surrogates and code points past U+10FFFF are broken too.
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    // U+0080 to U+009F are control characters too.
    if (lead == 0xc2 && byte(1) <= 0x9f)
        return 0;
    return length;
}

}  // namespace

std::string CleanName(std::string_view raw)
{
    std::string name;
    while (!raw.empty()) {
        const unsigned char c = static_cast<unsigned char>(raw[0]);
        std::size_t length = 1;
        if (c >= 0x20 && c < 0x7f) {
            if (c != ' ' || !name.empty())
                name += static_cast<char>(c);
        } else if (c >= 0x80) {
            length = SequenceLength(raw);
            if (length == 0) {
                length = 1;
            } else if (name.size() + length <= MaxNameSize) {
                name.append(raw.substr(0, length));
            } else {
                break;
            }
        }
        raw.remove_prefix(length);
        if (name.size() >= MaxNameSize)
            break;
    }
    name.resize(std::min(name.size(), MaxNameSize));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

}  // namespace brellion::listen
