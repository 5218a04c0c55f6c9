#pragma once

#include <functional>
#include <string>
#include <vector>

#include "arpframe.h"

namespace brellion::listen {

// An interface as the listing's heading names it.
struct TInterface {
    std::string Name;
    std::string Address = "0.0.0.0";

    bool operator==(const TInterface&) const = default;
};

using TDescribeInterface = std::function<TInterface(int interfaceIndex)>;

// The rows, already grouped by interface, in the capture listing's layout: per interface a blank
// line, its heading and the column heading, then one row per pair with the IP in columns 3-17 and
// the hardware address in columns 25-41.
std::string RenderListing(const std::vector<TSighting>& rows, const TDescribeInterface& describe);

}  // namespace brellion::listen
