#pragma once

#include "shorttext.h"

namespace brellion {

// One IP an address had, and the local date-time at which it was first seen with it.
struct TIPEntry {
    IPText IP;
    double Time = 0;

    bool operator==(const TIPEntry&) const = default;
};

}  // namespace brellion
