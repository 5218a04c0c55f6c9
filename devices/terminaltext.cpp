#include "terminaltext.h"

#include <algorithm>

#include "outsidetext.h"

namespace brellion {
namespace {

bool PlainASCII(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::string_view text)
{
    if (PlainASCII(text)) {
        out += text;
        return;
    }
    while (!text.empty()) {
        const TDecoded decoded = DecodeUTF8(text);
        if (decoded.Length == 0 || IsHidden(decoded.Code))
            out += '?';
        else
            out += text.substr(0, decoded.Length);
        text.remove_prefix(std::max<std::size_t>(decoded.Length, 1));
    }
}

std::string TerminalSafe(std::string_view text)
{
    std::string out;
    AppendTerminalSafe(out, text);
    return out;
}

}  // namespace brellion
