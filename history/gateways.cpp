/*
 * Finds the default gateways in the kernel's route table text. The file is read whole and parsed
 * line by line; rows that are malformed or describe another kind of route are passed over, and the
 * rest are turned into padded dotted addresses.
 */
#include "gateways.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace brellion {
namespace {

// A route must have both flags: "0003" passes, "0001" is a route without a gateway.
constexpr unsigned RouteUp = 0x1;
constexpr unsigned RouteGateway = 0x2;

// The whole text must be hex digits that fit an unsigned; empty text, a "0x" prefix or trailing
// characters fail.
bool Hex(const std::string& text, unsigned& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<IPText> ParseDefaultGateways(std::string_view routeTable)
{
    std::vector<IPText> gateways;
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        unsigned destinationBits = 1, gatewayBits = 0, flagBits = 0;
        if (!(fields >> name >> destination >> gateway >> flags) || !Hex(destination, destinationBits) ||
            !Hex(gateway, gatewayBits) || !Hex(flags, flagBits))
            continue;
        if (destinationBits != 0 || gatewayBits == 0 ||
            (flagBits & (RouteUp | RouteGateway)) != (RouteUp | RouteGateway))
            continue;
        // The kernel prints the address as the number it keeps in network order, so the first byte is the lowest.
        std::string ip = std::to_string(gatewayBits & 0xFF) + '.' + std::to_string((gatewayBits >> 8) & 0xFF) + '.' +
                         std::to_string((gatewayBits >> 16) & 0xFF) + '.' + std::to_string(gatewayBits >> 24);
        ip.resize(15, ' ');
        if (std::find(gateways.begin(), gateways.end(), IPText(ip)) == gateways.end())
            gateways.emplace_back(ip);
    }
    return gateways;
}

std::vector<IPText> DefaultGateways(const std::filesystem::path& routeFile)
{
    std::ifstream in(routeFile, std::ios::binary);
    if (!in)
        return {};
    // Read to the end rather than by size, as files under /proc report a size of zero.
    return ParseDefaultGateways(std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace brellion
