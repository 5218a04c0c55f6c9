#pragma once

#include <functional>
#include <span>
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
// Takes the listing's next bytes; 0, or the errno that ends the writing.
using TTakeText = std::function<int(std::string_view text)>;

// The rows, already grouped by interface, in the capture listing's layout: per interface a blank
// line, its heading and the column heading, then one row per pair with the IP in columns 3-17 and
// the hardware address in columns 25-41. Handed over a few dozen kilobytes at a time, so that a
// table of a million pairs is never text whole; 0, or the errno take ended with.
int RenderListing(std::span<const TSighting> rows, const TDescribeInterface& describe, const TTakeText& take);
// The same as one text.
std::string RenderListing(std::span<const TSighting> rows, const TDescribeInterface& describe);

}  // namespace brellion::listen
