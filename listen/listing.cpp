#include "listing.h"

#include <array>

namespace brellion::listen {
namespace {

constexpr std::size_t ChunkSize = 64 * 1024;

void AppendPadded(std::string& text, std::string_view field, std::size_t width)
{
    text += field;
    if (field.size() < width)
        text.append(width - field.size(), ' ');
}

// "  198.51.100.3          02-00-5e-00-00-3a     dynamic", as "  %-22s%-21s %s" writes it.
void AppendRow(std::string& text, const TSighting& row)
{
    std::array<char, 16> ip{};
    char* at = ip.data();
    for (std::size_t i = 0; i < row.IP.size(); ++i) {
        const unsigned octet = row.IP[i];
        if (octet >= 100)
            *at++ = static_cast<char>('0' + octet / 100);
        if (octet >= 10)
            *at++ = static_cast<char>('0' + octet / 10 % 10);
        *at++ = static_cast<char>('0' + octet % 10);
        if (i + 1 < row.IP.size())
            *at++ = '.';
    }
    constexpr std::string_view Hex = "0123456789abcdef";
    std::array<char, 17> mac{};
    for (std::size_t i = 0; i < row.MAC.size(); ++i) {
        mac[3 * i] = Hex[row.MAC[i] >> 4];
        mac[3 * i + 1] = Hex[row.MAC[i] & 0xF];
        if (i + 1 < row.MAC.size())
            mac[3 * i + 2] = '-';
    }
    text += "  ";
    AppendPadded(text, std::string_view(ip.data(), static_cast<std::size_t>(at - ip.data())), 22);
    AppendPadded(text, std::string_view(mac.data(), mac.size()), 21);
    text += " dynamic\n";
}

}  // namespace

int RenderListing(std::span<const TSighting> rows, const TDescribeInterface& describe, const TTakeText& take)
{
    std::string text;
    text.reserve(ChunkSize + 256);
    int current = 0;
    bool first = true;
    for (const TSighting& row : rows) {
        if (first || row.InterfaceIndex != current) {
            const TInterface interface = describe(row.InterfaceIndex);
            text += "\nInterface: " + interface.Address + " --- " + interface.Name + "\n";
            text += "  Internet Address      Physical Address      Type\n";
            current = row.InterfaceIndex;
            first = false;
        }
        AppendRow(text, row);
        if (text.size() >= ChunkSize) {
            if (const int error = take(text); error != 0)
                return error;
            text.clear();
        }
    }
    return text.empty() ? 0 : take(text);
}

std::string RenderListing(std::span<const TSighting> rows, const TDescribeInterface& describe)
{
    std::string whole;
    RenderListing(rows, describe, [&whole](std::string_view text) {
        whole += text;
        return 0;
    });
    return whole;
}

}  // namespace brellion::listen
