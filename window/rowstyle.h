#pragma once

#include "iplist.h"

namespace brellion {

// How an address row is drawn: bold once it has had more than one IP, red while its last
// change (or first appearance) is less than a day old.
struct TRowStyle {
    bool Bold = false;
    bool Red = false;

    bool operator==(const TRowStyle&) const = default;
};

TRowStyle RowStyle(const TIPList& list, double now);

}  // namespace brellion
