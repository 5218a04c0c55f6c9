/*
 * Builds the listing in one pass, writing a heading whenever the interface differs from the
 * previous row's; no rows give an empty text.
 */
#include "listing.h"

#include <cstdio>

namespace brellion::listen {

std::string RenderListing(const std::vector<TSighting>& rows, const TDescribeInterface& describe)
{
    std::string text;
    int current = 0;
    // Needed because a first row with interface index 0 would match current's initial value and
    // get no heading.
    bool first = true;
    for (const TSighting& row : rows) {
        if (first || row.InterfaceIndex != current) {
            const TInterface interface = describe(row.InterfaceIndex);
            text += "\nInterface: " + interface.Address + " --- " + interface.Name + "\n";
            text += "  Internet Address      Physical Address      Type\n";
            current = row.InterfaceIndex;
            first = false;
        }
        // A full row takes 54 characters and the terminator, so it fits.
        char line[64];
        std::snprintf(line, sizeof line, "  %-22s%-21s %s\n", FormatIPv4(row.IP).c_str(),
                      FormatHardwareAddress(row.MAC).c_str(), "dynamic");
        text += line;
    }
    return text;
}

}  // namespace brellion::listen
