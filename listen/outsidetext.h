#pragma once

// The one rule for text from outside (names heard or looked up, rows of the central store, router
// text): what is kept of it, and what marks it. Plain C++, for the listener and the program alike.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "protocol.h"

namespace brellion {

// A code point and the bytes its UTF-8 sequence takes; Length 0 for a sequence that is broken.
struct TDecoded {
    char32_t Code = 0;
    std::size_t Length = 0;
};

// The well-formed UTF-8 sequence at the start of text: overlong forms, surrogates and code points past
// U+10FFFF are broken.
constexpr TDecoded DecodeUTF8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty())
        return {};
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    char32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
        code = lead & 0x07;
    } else {
        return {};
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return {};
        code = (code << 6) | (byte(i) & 0x3f);
    }
    return {code, length};
}

// The code points of general category Cf (format) as Unicode 15 assigns them.
inline constexpr std::array<std::pair<char32_t, char32_t>, 20> FormatRanges{{
    {0x00ad, 0x00ad},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061c, 0x061c},    // Arabic letter mark
    {0x06dd, 0x06dd},    // Arabic end of ayah
    {0x070f, 0x070f},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08e2, 0x08e2},    // Arabic disputed end of ayah
    {0x180e, 0x180e},    // Mongolian vowel separator
    {0x200b, 0x200f},    // zero-width space, non-joiner, joiner, left-to-right and right-to-left marks
    {0x202a, 0x202e},    // bidi embeddings, pop and overrides
    {0x2060, 0x2064},    // word joiner and the invisible operators
    {0x2066, 0x206f},    // bidi isolates and the deprecated shaping controls
    {0xfeff, 0xfeff},    // zero-width no-break space, the byte order mark
    {0xfff9, 0xfffb},    // interlinear annotation
    {0x110bd, 0x110bd},  // Kaithi number sign
    {0x110cd, 0x110cd},  // Kaithi number sign above
    {0x13430, 0x1343f},  // Egyptian hieroglyph format controls
    {0x1bca0, 0x1bca3},  // shorthand format controls
    {0x1d173, 0x1d17a},  // musical symbol beam and phrase controls
    {0xe0001, 0xe007f},  // language tag and tag characters (E0002 to E001F unassigned)
}};

// Controls (Cc), format characters (Cf) and the line and paragraph separators (Zl, Zp): what turns
// text around, hides in it or breaks it over lines.
constexpr bool IsHidden(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
        return true;
    for (const auto& [first, last] : FormatRanges)
        if (c >= first && c <= last)
            return true;
    return false;
}

// The text made fit for one line: hidden characters and bytes of broken UTF-8 sequences dropped,
// blanks trimmed at both ends, cut to at most maxBytes without splitting a character.
inline std::string CleanOutsideText(std::string_view raw, std::size_t maxBytes)
{
    std::string text;
    while (!raw.empty() && text.size() < maxBytes) {
        const TDecoded decoded = DecodeUTF8(raw);
        if (decoded.Length == 0) {
            raw.remove_prefix(1);
            continue;
        }
        if (!IsHidden(decoded.Code) && (decoded.Code != ' ' || !text.empty())) {
            if (text.size() + decoded.Length > maxBytes)
                break;
            text.append(raw.substr(0, decoded.Length));
        }
        raw.remove_prefix(decoded.Length);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Whether one label of the name (the parts between dots) mixes Latin letters with Cyrillic or Greek
// ones, or those two, as a look-alike of a familiar name does ("fritz.bоx" with a Cyrillic о).
constexpr bool MixesScripts(std::string_view name)
{
    enum EScript : unsigned { Latin = 1, Greek = 2, Cyrillic = 4 };
    const auto scriptOf = [](char32_t c) -> unsigned {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0x24f && c != 0xd7 && c != 0xf7) ||
            (c >= 0x1e00 && c <= 0x1eff))
            return Latin;
        if ((c >= 0x370 && c <= 0x3ff) || (c >= 0x1f00 && c <= 0x1fff))
            return Greek;
        if ((c >= 0x400 && c <= 0x52f) || (c >= 0x1c80 && c <= 0x1c8f) || (c >= 0x2de0 && c <= 0x2dff) ||
            (c >= 0xa640 && c <= 0xa69f))
            return Cyrillic;
        return 0;
    };
    unsigned seen = 0;
    while (!name.empty()) {
        const TDecoded decoded = DecodeUTF8(name);
        const std::size_t length = decoded.Length == 0 ? 1 : decoded.Length;
        if (decoded.Code == '.')
            seen = 0;
        else if (decoded.Length != 0)
            seen |= scriptOf(decoded.Code);
        // More than one bit set: two scripts in the label.
        if ((seen & (seen - 1)) != 0)
            return true;
        name.remove_prefix(length);
    }
    return false;
}

namespace listen {

// A name as a device gives it, or as a resolver or another site tells it: cleaned by the rule above
// and cut to at most MaxNameSize bytes. Empty when nothing is left: no name.
inline std::string CleanName(std::string_view raw)
{
    return CleanOutsideText(raw, MaxNameSize);
}

// A signal's value as a device gives it (a vendor class, a service type, a header): the same rule,
// cut to at most MaxSignalSize bytes; empty when nothing is left.
inline std::string CleanSignal(std::string_view raw)
{
    return CleanOutsideText(raw, MaxSignalSize);
}

}  // namespace listen
}  // namespace brellion
